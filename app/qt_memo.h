// A memo of the window: a plain text editor that stays responsive with texts
// of many megabytes, such as the Base64 ciphertext of a large plain text,
// which is one enormous line.
//
// The toolkit lays out a paragraph as a whole, at a cost that grows with its
// length, and a paragraph of millions of characters takes it many seconds.
// The memo therefore holds a line longer than kSegmentLength characters as
// several paragraphs, each after the first marked as continuing the line
// before it. The text the memo answers, copies, cuts and drags joins them
// again; only the display shows a line break where one segment ends.
//
// A large text is put in over several turns of the event loop, so that no
// turn takes long; meanwhile the memo answers the whole new text and takes
// no typing.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

class QKeyEvent;
class QMimeData;
class QTimer;

namespace vantrel {

class QtMemo final : public QPlainTextEdit {
 public:
  // The longest run of a line that one paragraph holds.
  static constexpr qsizetype kSegmentLength = 4096;

  explicit QtMemo(QWidget* parent = nullptr);

  // Replaces the text. Lines end at CR LF, LF, CR and the paragraph
  // separator, as in QPlainTextEdit::setPlainText.
  void SetText(const QString& text);
  // The text with its lines joined by CR LF: paragraph and line separators
  // become CR LF, continued lines are joined without one.
  QString Text() const;
  // The text as the clipboard gets it: lines joined by LF.
  QString PlainText() const;
  // Selects all of the text, also what is still being put in.
  void SelectAllText();
  // Whether a text is still being put in.
  bool Filling() const { return filling_; }

 protected:
  // Return and Enter start a new line of its own, also inside a continued
  // one; Backspace and Delete at the edge of a continued line remove the
  // character beside it, not the invisible break.
  void keyPressEvent(QKeyEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
  // Pasted and dropped text is put in as SetText puts in its text.
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // How far a text has been put in.
  struct InsertState {
    qsizetype position = 0;       // of the next character to put in
    bool after_line_end = false;  // the next piece starts a new line
    qsizetype line_end = -1;      // of the line being put in, once looked for
  };

  // Puts in text from state.position on at cursor until the turn's time on
  // deadline_clock is up (none: all of it), and keeps state up to date.
  void Insert(QTextCursor& cursor, const QString& text, InsertState& state,
              const QElapsedTimer* deadline_clock);
  // One turn of putting in the text of SetText.
  void FillStep();
  void EndFill();
  // The text between two positions of the document, lines joined by
  // line_end, continued lines joined without it.
  QString TextBetween(int start, int end, const QString& line_end) const;

  QTimer* fill_timer_;
  QString fill_text_;  // the text of SetText while it is put in
  InsertState fill_;
  bool filling_ = false;
  bool read_only_before_fill_ = false;
  bool select_all_when_filled_ = false;
  // Whether a continued paragraph has been put in since the last SetText;
  // without one, no paragraph's format needs to be looked at.
  bool has_continued_lines_ = false;
};

}  // namespace vantrel
