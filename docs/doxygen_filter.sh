#!/bin/sh
# Doxygen's input filter for the public headers: their plain comments become
# its documentation comments. The comment block that opens a header documents
# the file, a comment block above a declaration documents it, a comment after
# a declaration on the same line documents that declaration, and backslashes
# in comments stay text (they are never Doxygen commands in these headers).
# "// @{" and "// @}" around declarations under one comment make them a group
# that shares it ("// @name Title" above the comment gives the group a
# title). Remarks for the tools (NOLINT, clang-format on/off) are dropped.
# Line numbers are kept, so that warnings point at the header's own lines.
awk '
  # The opening block ends at its first line that is not a comment; its last
  # line takes the file command, so that the block does not fall through to
  # the first declaration of the file.
  opening && /^\/\// { held[n++] = $0; next }
  opening {
    if (n > 0) held[n - 1] = held[n - 1] " @file"
    for (i = 0; i < n; i++) print held[i]
    opening = 0
  }
  { print }
' opening=1 n=0 "$1" |
exec sed -E \
  -e 's@[[:space:]]*// ?NOLINT.*$@@' \
  -e 's@^[[:space:]]*// clang-format (on|off)[[:space:]]*$@@' \
  -e 's@^([[:space:]]*)// ?@\1/// @' \
  -e 's@([;,{])[[:space:]]+// @\1 ///< @' \
  -e '/\/\/\//s@\\@\\\\@g'
