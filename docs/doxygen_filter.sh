#!/bin/sh
# Doxygen's input filter for the public headers: their plain comments become
# its documentation comments. A comment block above a declaration documents
# it, a comment after a declaration on the same line documents that
# declaration, and backslashes in comments stay text (they are never Doxygen
# commands in these headers).
exec sed -E \
  -e 's@^([[:space:]]*)// ?@\1/// @' \
  -e 's@([;,{])[[:space:]]+// @\1 ///< @' \
  -e '/\/\/\//s@\\@\\\\@g' \
  "$1"
