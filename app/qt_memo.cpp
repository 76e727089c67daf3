#include "app/qt_memo.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace vantrel {

namespace {

// The block format property that marks a paragraph as the continuation of
// the line in the paragraph before it.
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

// The most characters of whole short lines put in with one insertion.
constexpr qsizetype kBatchLength = 64 * 1024;
// How long one turn of putting in a large text may take.
constexpr qint64 kFillTurnMs = 15;

// The characters at which QTextCursor::insertText starts a new paragraph;
// CR LF counts as one.
bool IsParagraphEnd(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
         c == QChar(0xFDD1);
}

// The position of the next line end from from on, or of the end of the text;
// at most limit characters are looked at (from + limit when none is found).
qsizetype NextLineEnd(const QString& text, qsizetype from, qsizetype limit) {
  const auto last = text.begin() + std::min(text.size(), from + limit);
  return std::find_if(text.begin() + from, last, IsParagraphEnd) - text.begin();
}

qsizetype LineEndLength(const QString& text, qsizetype at) {
  return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
}

// The text with every line end, and every line separator within a line,
// written as line_end.
QString JoinedLines(const QString& text, const QString& line_end) {
  QString joined;
  joined.reserve(text.size() + text.size() / 32);
  qsizetype from = 0;
  while (from < text.size()) {
    const auto end = std::find_if(text.begin() + from, text.end(), [](QChar c) {
      return IsParagraphEnd(c) || c == QChar::LineSeparator;
    });
    const qsizetype at = end - text.begin();
    joined += QStringView(text).sliced(from, at - from);
    if (at == text.size()) break;
    joined += line_end;
    from = at + LineEndLength(text, at);
  }
  return joined;
}

bool Continues(const QTextBlock& block) {
  return block.blockFormat().boolProperty(kContinuesLine);
}

QTextBlockFormat LineFormat(bool continues) {
  QTextBlockFormat format;
  if (continues) format.setProperty(kContinuesLine, true);
  return format;
}

}  // namespace

QtMemo::QtMemo(QWidget* parent) : QPlainTextEdit(parent), fill_timer_(new QTimer(this)) {
  fill_timer_->setSingleShot(true);
  fill_timer_->setInterval(0);
  connect(fill_timer_, &QTimer::timeout, this, [this] { FillStep(); });
}

// A turn ends at the end of a line or of a segment, never inside one.
void QtMemo::Insert(QTextCursor& cursor, const QString& text, InsertState& state,
                    const QElapsedTimer* deadline_clock) {
  const qsizetype whole = text.size();
  while (state.position < whole) {
    if (deadline_clock != nullptr && deadline_clock->elapsed() >= kFillTurnMs) return;
    if (state.position > 0) {
      cursor.insertBlock(LineFormat(!state.after_line_end));
      has_continued_lines_ = has_continued_lines_ || !state.after_line_end;
    }
    // A line's end is looked for once, not once for each of its segments.
    if (state.line_end < state.position) {
      state.line_end = NextLineEnd(text, state.position, whole);
    }
    if (state.line_end - state.position > kSegmentLength) {
      qsizetype cut = state.position + kSegmentLength;
      if (text[cut - 1].isHighSurrogate()) --cut;  // a character stays whole
      cursor.insertText(text.mid(state.position, cut - state.position));
      state.position = cut;
      state.after_line_end = false;
      continue;
    }
    // The rest of this line, and the short whole lines after it: the toolkit
    // gives each the format of the paragraph at the cursor, so they join
    // only a paragraph that starts a line of its own.
    qsizetype end = state.line_end;
    if (!Continues(cursor.block())) {
      while (end < whole && end - state.position < kBatchLength) {
        const qsizetype start = end + LineEndLength(text, end);
        const qsizetype next_end = NextLineEnd(text, start, kSegmentLength + 1);
        if (next_end - start > kSegmentLength) break;
        end = next_end;
      }
    }
    cursor.insertText(text.mid(state.position, end - state.position));
    state.position = end;
    if (end == whole) return;
    state.position += LineEndLength(text, end);
    state.after_line_end = true;
    // A text that ends with a line end has an empty last line.
    if (state.position == whole) cursor.insertBlock(LineFormat(false));
  }
}

void QtMemo::SetText(const QString& text) {
  EndFill();
  document()->setUndoRedoEnabled(false);
  clear();
  fill_text_ = text;
  fill_ = InsertState();
  has_continued_lines_ = false;
  filling_ = true;
  select_all_when_filled_ = false;
  read_only_before_fill_ = isReadOnly();
  FillStep();
  if (Filling()) setReadOnly(true);
}

void QtMemo::FillStep() {
  QElapsedTimer clock;
  clock.start();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  Insert(cursor, fill_text_, fill_, &clock);
  cursor.endEditBlock();
  if (fill_.position < fill_text_.size()) {
    fill_timer_->start();
  } else {
    EndFill();
  }
}

void QtMemo::EndFill() {
  if (!Filling()) return;
  fill_timer_->stop();
  // The text may be a decrypted plain text.
  fill_text_.fill(QChar(0));
  fill_text_.clear();
  filling_ = false;
  if (isReadOnly() != read_only_before_fill_) setReadOnly(read_only_before_fill_);
  document()->setUndoRedoEnabled(true);
  if (select_all_when_filled_) selectAll();
  select_all_when_filled_ = false;
}

QString QtMemo::Text() const {
  if (Filling()) return JoinedLines(fill_text_, QStringLiteral("\r\n"));
  return TextBetween(0, document()->characterCount() - 1, QStringLiteral("\r\n"));
}

QString QtMemo::PlainText() const {
  if (Filling()) return JoinedLines(fill_text_, QStringLiteral("\n"));
  return TextBetween(0, document()->characterCount() - 1, QStringLiteral("\n"));
}

void QtMemo::SelectAllText() {
  selectAll();
  if (Filling()) select_all_when_filled_ = true;
}

// The document's raw text holds a paragraph separator between paragraphs;
// walking the paragraphs alongside tells which of them continue a line.
QString QtMemo::TextBetween(int start, int end, const QString& line_end) const {
  const QString raw = document()->toRawText();
  const QStringView part = QStringView(raw).sliced(start, end - start);
  QString text;
  text.reserve(part.size() + part.size() / 32);
  QTextBlock block = document()->findBlock(start);
  qsizetype from = 0;
  while (from < part.size()) {
    const auto stop = std::find_if(part.begin() + from, part.end(), [](QChar c) {
      return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
    });
    const qsizetype at = stop - part.begin();
    text += part.sliced(from, at - from);
    if (at == part.size()) break;
    if (part[at] == QChar::LineSeparator || !has_continued_lines_) {
      text += line_end;
    } else {
      block = block.next();
      if (!Continues(block)) text += line_end;
    }
    from = at + 1;
  }
  return text;
}

void QtMemo::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QTextCursor cursor = textCursor();
  const bool plain_key = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (event->matches(QKeySequence::InsertParagraphSeparator)) {
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(kContinuesLine);
    cursor.insertBlock(format);
  } else if (plain_key && event->key() == Qt::Key_Backspace && !cursor.hasSelection() &&
             cursor.atBlockStart() && Continues(cursor.block())) {
    cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.deletePreviousChar();
  } else if (plain_key && event->key() == Qt::Key_Delete && !cursor.hasSelection() &&
             cursor.atBlockEnd() && Continues(cursor.block().next())) {
    cursor.movePosition(QTextCursor::NextCharacter);
    cursor.deleteChar();
  } else {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  setTextCursor(cursor);
  ensureCursorVisible();
  event->accept();
}

QMimeData* QtMemo::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd(), QStringLiteral("\n")));
  return data;
}

void QtMemo::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || isReadOnly() || !source->hasText()) return;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  InsertState state;
  Insert(cursor, source->text(), state, nullptr);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

}  // namespace vantrel
