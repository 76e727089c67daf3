"""Strict and lenient reading of text, and TextDecoder and TextEncoder: pieces
give exactly what the whole gives."""

import random

import pytest

import vantrel
from vantrel._vantrel import _format_codes

FORMATS = _format_codes()


def cuts(text, rng):
    """Ways to cut text into pieces: one character each, small and larger
    random pieces, and cuts between every CR and its LF."""
    def random_pieces(largest):
        pieces, start = [], 0
        while start < len(text):
            size = rng.randint(1, largest)
            pieces.append(text[start:start + size])
            start += size
        return pieces

    crlf = []
    start = 0
    for index in range(len(text) - 1):
        if text[index:index + 2] in ("\r\n", b"\r\n"):
            crlf.append(text[start:index + 1])
            start = index + 1
    crlf.append(text[start:])
    return {
        "whole": [text],
        "one": [text[i:i + 1] for i in range(len(text))],
        "small": random_pieces(5),
        "large": random_pieces(90),
        "crlf": crlf,
        "empty-between": [p for piece in random_pieces(7) for p in (piece, text[:0])],
    }


def decode_in_pieces(format, pieces, lenient=False):
    """The bytes of the pieces as a caller builds them: an update that
    restarts drops what the earlier ones gave."""
    decoder = vantrel.TextDecoder(format, lenient=lenient)
    result = bytearray()
    for piece in pieces:
        bytes_ = decoder.update(piece)
        if decoder.restarted:
            result.clear()
        result += bytes_
    result += decoder.finish()
    return bytes(result)


def outcome(call, *arguments):
    """The result of a call, or the class and message of its error."""
    try:
        return call(*arguments)
    except vantrel.Error as error:
        return type(error), str(error)


def texts(format, rng):
    """Texts the format gives, and texts it should refuse or read leniently."""
    found = []
    for size in (0, 1, 2, 3, 44, 45, 46, 57, 58, 200, 1000):
        text = vantrel.to_text(rng.randbytes(size), format)
        found += [text, text.replace("\r\n", "\n"), text.replace("\n", "\r\n")]
        if len(text) > 4:
            middle = len(text) // 2
            # A text cut short, a line break and a stray character in the
            # middle, and junk at the end.
            found += [text[:-1], text[:middle], text[:middle] + "\r\n" + text[middle:],
                      text[:middle] + "!" + text[middle:], text + "\r\n\r\n", text + "#",
                      text[:middle] + "\r" + text[middle:], text.lower()]
    found += ["", "\r\n", "\r", "\n", " ", "$", "x", "0x0A", "0A1B\r\n$2C", "0a$1b$2c", "0a1b x0c",
              "AAEC\r\nAwQF", "AAECAw==AAEC", "====", "begin 644 x\r\n", "\x00\xff"]
    return found


@pytest.mark.parametrize("lenient", [False, True], ids=["strict", "lenient"])
@pytest.mark.parametrize("format", FORMATS)
def test_decoding_in_pieces_gives_the_whole(format, lenient):
    rng = random.Random(format)
    for text in texts(format, rng):
        expected = outcome(lambda t, f: vantrel.from_text(t, f, lenient=lenient), text, format)
        for as_bytes in (False, True):
            whole = text.encode("latin-1") if as_bytes else text
            for name, pieces in cuts(whole, rng).items():
                assert outcome(decode_in_pieces, format, pieces, lenient) == expected, (
                    f"{text!r} cut {name}: {pieces!r}")


@pytest.mark.parametrize("format", FORMATS)
def test_encoding_in_pieces_gives_the_whole(format):
    rng = random.Random(format)
    for size in (0, 1, 2, 3, 44, 45, 46, 57, 58, 200, 1000):
        data = rng.randbytes(size)
        expected = vantrel.to_text(data, format)
        for name, pieces in cuts(data, rng).items():
            encoder = vantrel.TextEncoder(format)
            text = "".join(encoder.update(piece) for piece in pieces) + encoder.finish()
            assert text == expected, f"{size} bytes cut {name}"


@pytest.mark.parametrize("format", ["hex", "hexl", 16, 1016])
def test_first_marker_of_hexadecimal_text_restarts_the_result(format):
    decoder = vantrel.TextDecoder(format, lenient=True)
    assert decoder.may_restart
    assert decoder.update("0a1") == b"\x0a"
    assert not decoder.restarted
    # The marker drops 0x0A and the pair "1b" before it.
    assert decoder.update("b$0c") == b"\x0c"
    assert decoder.restarted and not decoder.may_restart
    # Later markers are separators; the flag tells of the last call only.
    assert decoder.update("x0d") == b"\x0d"
    assert not decoder.restarted
    assert decoder.finish() == b""
    assert vantrel.from_text("0a1b$0cx0d", format, lenient=True) == b"\x0c\x0d"
    # Strict text has no markers, so nothing can restart it.
    assert not vantrel.TextDecoder(format).may_restart


def test_a_marker_before_any_bytes_is_no_restart():
    decoder = vantrel.TextDecoder("hex", lenient=True)
    assert decoder.update(" \r\n") == b""
    assert decoder.update("0") == b""
    assert decoder.update("x") == b"" and not decoder.restarted
    assert decoder.update("41") == b"A"
    assert decoder.finish() == b""


@pytest.mark.parametrize("format, pieces, lenient, message", [
    ("hex", ["0A0B", "0G", "0C"], True, "Input is not an valid Hexadecimal Format."),
    ("base64", ["AAEC", "Aw!Q", "BQ=="], True, "Input is not an valid MIME Base 64 Format."),
    ("uu", ["M", "``$\"", "~~~~"], True, "Input is not an valid UU Coding Format."),
    ("hex", ["0A0B", "0G", "0C"], False,
     'invalid hexadecimal text: "G" at line 1, column 6 (character 6): not a hexadecimal digit'),
    ("base64", ["AAEC\r", "\nAw-Q"], False,
     'invalid Base64 text: "-" at line 2, column 3 (character 9): this looks like base64url '
     'text, whose "-" and "_" stand for "+" and "/"; it is not this format'),
])
def test_error_half_way_ends_the_decoder(format, pieces, lenient, message):
    assert outcome(lambda t, f: vantrel.from_text(t, f, lenient=lenient), "".join(pieces),
                   format) == (vantrel.FormatError, message)
    decoder = vantrel.TextDecoder(format, lenient=lenient)
    with pytest.raises(vantrel.FormatError, match=None) as raised:
        for piece in pieces:
            decoder.update(piece)
        decoder.finish()
    assert str(raised.value) == message
    assert not decoder.may_restart
    with pytest.raises(vantrel.StateError, match="stopped at an error"):
        decoder.update("00")
    with pytest.raises(vantrel.StateError, match="stopped at an error"):
        decoder.finish()


def test_finished_coders_take_no_more_calls():
    decoder = vantrel.TextDecoder("base64", lenient=True)
    assert decoder.update("QU") == b""
    assert decoder.finish() == b"A"
    encoder = vantrel.TextEncoder("base64")
    assert encoder.update(b"A") == ""
    assert encoder.finish() == "QQ=="
    for call in (lambda: decoder.update("QQ=="), decoder.finish,
                 lambda: encoder.update(b"A"), encoder.finish):
        with pytest.raises(vantrel.StateError, match="finished"):
            call()


@pytest.mark.parametrize("piece", [b"3031", bytearray(b"3031"), memoryview(b"xx3031yy")[2:6],
                                   "3031"])
def test_decoder_takes_text_and_bytes_like_pieces(piece):
    decoder = vantrel.TextDecoder("hex")
    assert decoder.update(piece) + decoder.finish() == b"01"


@pytest.mark.parametrize("piece", [b"01", bytearray(b"01"), memoryview(b"x01y")[1:3]])
def test_encoder_takes_bytes_like_pieces(piece):
    encoder = vantrel.TextEncoder("hexl")
    assert encoder.update(piece) + encoder.finish() == "3031"


def test_piece_errors_leave_the_coder_usable():
    # A piece of the wrong type is refused before the coder sees it.
    decoder = vantrel.TextDecoder("copy")
    with pytest.raises(vantrel.UsageError, match="single byte"):
        decoder.update("\u20ac")
    assert decoder.update("\xe9") + decoder.finish() == b"\xe9"
    encoder = vantrel.TextEncoder("copy")
    with pytest.raises(TypeError, match="encoded"):
        encoder.update("text")
    assert encoder.update(b"\xe9") + encoder.finish() == "\xe9"


@pytest.mark.parametrize("format, error, message", [
    ("base65", vantrel.UnknownAlgorithmError, "base65"),
    (0, vantrel.FormatError, 'String Format "0" not exists.'),
    (17, vantrel.FormatError, 'String Format "17" not exists.'),
])
@pytest.mark.parametrize("coder", [vantrel.TextDecoder, vantrel.TextEncoder])
def test_unknown_formats(coder, format, error, message):
    with pytest.raises(error) as raised:
        coder(format)
    assert message in str(raised.value)


@pytest.mark.parametrize("format, code", [("MIME Base 64", 4196), ("TStringFormat_XX", 22616),
                                          ("HEXL", 1016), (-1, -1)])
def test_formats_by_name_and_code(format, code):
    assert vantrel.TextDecoder(format).format == code
    assert vantrel.TextEncoder(format).format == code
    data = bytes(range(256))
    encoder = vantrel.TextEncoder(format)
    assert encoder.update(data) + encoder.finish() == vantrel.to_text(data, format)


@pytest.mark.parametrize("format", FORMATS)
def test_large_pieces_are_coded_without_the_gil_alike(format):
    # Pieces above a few KiB are coded with the GIL released.
    data = random.Random(format).randbytes(100_000)
    text = vantrel.to_text(data, format)
    encoder = vantrel.TextEncoder(format)
    pieces = [data[i:i + 7001] for i in range(0, len(data), 7001)]
    assert "".join(encoder.update(piece) for piece in pieces) + encoder.finish() == text
    cut = [text[i:i + 9001] for i in range(0, len(text), 9001)]
    assert decode_in_pieces(format, cut) == data


# Text that the strict reading refuses, what the message says about it, and
# what the forgiving reading makes of it instead.
STRICT_REFUSALS = [
    ("-_-_AQID", "base64", '"-" at line 1, column 1 (character 1): this looks like an armour line',
     b"\x01\x02\x03"),
    ("AQ-D", "base64", '"-" at line 1, column 3 (character 3): this looks like base64url text',
     b"\x01\x00"),
    ("QUJD\nQUI", "base64", "it ends inside a group of four characters (3 after the last whole "
     "group), so it is cut short or not Base64 (lenient=True decodes the short group)", b"ABCAB"),
    ("QU JD", "base64", '"J" at line 1, column 4 (character 4): blanks are allowed only at the '
     "start or end of a line", b"ABC"),
    ("414", "hex", "it ends with an odd number of hexadecimal digits (3), so its last byte is cut "
     "short (lenient=True drops the last digit)", b"A"),
    ("41:42", "hex", '":" at line 1, column 3 (character 3): not a hexadecimal digit '
     "(lenient=True skips such characters)", b"AB"),
    ("0x4142", "hexl", '"x" at line 1, column 2 (character 2): a prefix marker, which '
     "hexadecimal text does not hold", b"AB"),
    ("4 1", "hex", "a blank at line 1, column 2 (character 2): a blank between the two digits of "
     "a byte (lenient=True pairs the digits across it)", b"A"),
    ("#86 )C", "uu", "a blank at line 1, column 4 (character 4): not a UU character "
     "(lenient=True skips such characters)", b"abc"),
    ("#86)C\n", "uu", "byte 0x0A at line 1, column 6 (character 6): a line end between lines",
     None),
]


@pytest.mark.parametrize("text, format, message, lenient", STRICT_REFUSALS)
def test_strict_reading_names_the_fault_and_lenient_reads_on(text, format, message, lenient):
    with pytest.raises(vantrel.FormatError) as whole:
        vantrel.from_text(text, format)
    assert message in str(whole.value)
    # Piece by piece: the same error, at the latest in finish().
    decoder = vantrel.TextDecoder(format)
    with pytest.raises(vantrel.FormatError) as pieces:
        for character in text:
            decoder.update(character)
        decoder.finish()
    assert str(pieces.value) == str(whole.value)
    if lenient is None:  # the forgiving reading refuses it too
        with pytest.raises(vantrel.FormatError):
            vantrel.from_text(text, format, lenient=True)
    else:
        assert vantrel.from_text(text, format, lenient=True) == lenient


@pytest.mark.parametrize("text, format, expected", [
    ("41 42\r\n43\n", "hex", b"ABC"),
    ("4a4B", "hexl", b"JK"),
    ("  QUJD\n\n\tQUI=QUJD\r\n", "base64", b"ABCABABC"),
    ("", "base64", b""),
    ("#86)C#86)C", "uu", b"abcabc"),
])
def test_strict_reading_takes_what_the_formats_write(text, format, expected):
    assert vantrel.from_text(text, format) == expected
    assert decode_in_pieces(format, list(text)) == expected
