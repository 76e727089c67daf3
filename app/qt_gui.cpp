#include "app/qt_gui.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QSize>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/qt_memo.h"
#include "app/unit1.h"
#include "app/unit1_resource.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

constexpr char kSettingsOrganisation[] = "Vantrel";
constexpr char kSettingsApplication[] = "Vantrel";
constexpr char kInitialKeyTextKey[] = "InitialKeyText";

struct KeyCode {
  int qt_key;
  std::uint16_t virtual_key;
};

// Keys outside the letter, digit and function key ranges.
constexpr std::array<KeyCode, 21> kKeyCodes = {{
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},  {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},  {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},     {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},   {Qt::Key_Down, 40},
    {Qt::Key_Delete, 46},
}};

QString FromName(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The fields' texts include the key text, so the UTF-8 copy made on the way
// is wiped before it is released.
std::string ToBytes(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return bytes;
}

// A comparison takes two files: a drop of more is refused.
constexpr std::size_t kMostDroppedFiles = 2;

// A group box whose frame never runs through the captions of the labels on
// it. The style places its frame by metrics of the font DPI, while the
// layout is fixed in pixels, so at a large font DPI the top line comes down
// through the first row of labels; there it breaks off, as it does around
// the box's own title.
class QtGroupBox final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    // The style clips its drawing itself (around the title), so the box is
    // drawn into a picture first, which is then drawn without the labels.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
      // A painter on a picture does not take the widget's font by itself.
      QStylePainter box_painter(&picture, this);
      box_painter.setFont(font());
      QStyleOptionGroupBox option;
      initStyleOption(&option);
      box_painter.drawComplexControl(QStyle::CC_GroupBox, option);
    }
    QRegion labels;
    for (const QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->isVisible()) labels += label->geometry();
    }
    QPainter painter(this);
    painter.setClipRegion(QRegion(rect()) - labels);
    painter.drawPixmap(0, 0, picture);
    // Behind the labels, the box's inside as the style fills it (where the
    // style fills it, with a tint seen at the middle of the box).
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    painter.setClipRegion(labels);
    painter.fillRect(rect(), picture.toImage().pixelColor(middle));
  }
};

// The open-file dialog. It also takes a chosen name that is not valid UTF-8:
// such a name reads with replacement characters, under which the dialog's
// own check finds no file.
class QtOpenDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    const auto found_by_its_bytes = [](const QString& file) {
      std::error_code error;
      return !QFileInfo::exists(file) &&
             std::filesystem::exists(std::filesystem::path(ExistingPathBytes(file)), error);
    };
    if (!files.isEmpty() && std::all_of(files.begin(), files.end(), found_by_its_bytes)) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

// A caption as a label shows it: the "&" that marks an accelerator is not
// shown, and "&&" shows as "&".
QString ShownCaption(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Qt name filters from "description|pattern" pairs. Patterns separated by ";"
// become Qt's blank-separated list, and "*.*" becomes "*" so that it matches
// every file, dots or not, as it does on Windows. The pattern list is hidden
// in the dialog, so the user sees the description as it stands.
QStringList QtNameFilters(std::string_view filter) {
  const QStringList parts = FromName(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    }
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

// A control as the layout describes it; parent owns it.
QWidget* NewControl(const TControlLayout& layout, QWidget* parent) {
  const QString caption = FromName(layout.caption);
  switch (layout.kind) {
    case TControlKind::kGroupBox:
      return new QtGroupBox(caption, parent);
    case TControlKind::kLabel: {
      auto* label = new QLabel(caption, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(layout.word_wrap);
      // A label without a caption shows nothing until it gets one.
      label->setVisible(!caption.isEmpty());
      return label;
    }
    case TControlKind::kEdit: {
      auto* edit = new QLineEdit(caption, parent);
      edit->setReadOnly(layout.read_only);
      return edit;
    }
    case TControlKind::kMemo: {
      auto* memo = new QtMemo(parent);
      memo->SetText(caption);
      memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      memo->setTabChangesFocus(true);
      if (layout.read_only) {
        // Read-only memos still take the focus and let the text be selected.
        memo->setReadOnly(true);
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        memo->setFocusPolicy(Qt::StrongFocus);
      }
      return memo;
    }
    case TControlKind::kButton:
      return new QPushButton(caption, parent);
    case TControlKind::kComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      // Typing selects no entry: no completion and no insertion, and neither
      // Enter nor leaving the field picks an item whose text matches (the
      // combo box's own reactions to its edit field are cut off).
      combo->setCompleter(nullptr);
      combo->setInsertPolicy(QComboBox::NoInsert);
      QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
      QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
      for (const std::string_view item : kComboBox1Items) combo->addItem(FromName(item));
      combo->setCurrentIndex(-1);
      combo->setEditText(caption);
      return combo;
    }
  }
  return nullptr;
}

// The controls in the order the Tab key visits them: each parent's controls
// by their tab order, a group box's controls in its place.
void AppendTabSequence(std::string_view parent, std::vector<std::string_view>& sequence) {
  std::vector<const TControlLayout*> children;
  for (const TControlLayout& layout : kForm1Controls) {
    if (layout.parent == parent && layout.tab_order != kNoTabOrder) children.push_back(&layout);
  }
  std::sort(children.begin(), children.end(),
            [](const auto* a, const auto* b) { return a->tab_order < b->tab_order; });
  for (const TControlLayout* child : children) {
    if (child->kind == TControlKind::kGroupBox) {
      AppendTabSequence(child->name, sequence);
    } else {
      sequence.push_back(child->name);
    }
  }
}

// A rectangle of widget in the coordinates of window.
QRect RectIn(const QWidget& window, const QWidget& widget, const QRect& rect) {
  return QRect(widget.mapTo(&window, rect.topLeft()), rect.size());
}

// What a caption drawn from the top left corner takes, in whole pixels: its
// line (advance and line height) together with its ink, which may reach past
// the line (a glyph that leans out to the left starts left of the origin).
QRect CaptionExtent(const QFontMetricsF& metrics, const QString& caption) {
  const QRectF line(0, 0, metrics.horizontalAdvance(caption), metrics.height());
  const QRectF ink = metrics.boundingRect(caption).translated(0, metrics.ascent());
  return line.united(ink).toAlignedRect();
}

// The largest size that a control at area.topLeft() may take without
// leaving bounds or reaching under one of others: to the right as far as the
// nearest control beside the rows that area spans, down as far as the
// nearest control below the columns it spans.
QSize FreeRoom(const QRect& area, const QRect& bounds, const std::vector<QRect>& others) {
  int right = bounds.right() + 1;
  int bottom = bounds.bottom() + 1;
  for (const QRect& other : others) {
    const bool beside = other.top() <= area.bottom() && other.bottom() >= area.top();
    const bool below = other.left() <= area.right() && other.right() >= area.left();
    if (beside && other.left() >= area.left()) right = std::min(right, other.left());
    if (below && other.top() >= area.top()) bottom = std::min(bottom, other.top());
  }
  return QSize(right - area.left(), bottom - area.top());
}

// Whether the button's caption fits the contents area that its style leaves
// inside the frame, in the button's font.
bool ButtonCaptionFits(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  const QRect contents =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  const QRect extent = CaptionExtent(QFontMetricsF(button.font(), &button), button.text());
  return extent.width() <= contents.width() && extent.height() <= contents.height();
}

// The local files that a drag carries, as byte strings; none when it
// carries anything else besides or instead (text, a URL of another kind or
// of another machine).
std::vector<std::string> DraggedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    std::string file = LocalFileName(url);
    if (file.empty()) return {};
    files.push_back(std::move(file));
  }
  return files;
}

// The field whose digest a control of "Compare Two Files" starts.
constexpr std::array<std::pair<std::string_view, TTextControl>, 4> kDropTargets = {{
    {"Edit1", TTextControl::kEdit1},
    {"Button1", TTextControl::kEdit1},
    {"Edit2", TTextControl::kEdit2},
    {"Button2", TTextControl::kEdit2},
}};

}  // namespace

QFont Form1Font(const QStringList& installed_families) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (const std::string_view name : {kForm1FontName, kForm1StandInFontName}) {
    const QString family = FromName(name);
    if (installed_families.contains(family)) {
      font = QFont(family);
      break;
    }
  }
  // The layout's pixels are pixels of the screen, so the font keeps the
  // pixel height it was drawn with: its point size at kLayoutDpi. Where Qt
  // scales the window for a higher font DPI, the logical DPI stays at 96.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : kLayoutDpi;
  font.setPointSizeF(kForm1FontPoints * kLayoutDpi / (dpi > 0 ? dpi : kLayoutDpi));
  return font;
}

QFont Form1Font() {
  return Form1Font(QFontDatabase::families());
}

std::uint16_t VirtualKeyCode(int qt_key) {
  if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) ||
      (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)) {
    return static_cast<std::uint16_t>(qt_key);  // the same codes as the characters
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    return static_cast<std::uint16_t>(112 + (qt_key - Qt::Key_F1));
  }
  for (const KeyCode& code : kKeyCodes) {
    if (code.qt_key == qt_key) return code.virtual_key;
  }
  return 0;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState state = 0;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  return state;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : kApplicationIconSizes) {
    icon.addFile(QStringLiteral(":/icons/vantrel-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

QString ControlText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string LocalFileName(const QUrl& url) {
  if (!url.isLocalFile()) return {};
#ifdef _WIN32
  return QFile::encodeName(QDir::toNativeSeparators(url.toLocalFile())).toStdString();
#else
  if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")) return {};
  // The path percent-decoded to bytes, not to text: text would turn bytes
  // that are not UTF-8 into replacement characters.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
#endif
}

std::string ExistingPathBytes(const QString& path) {
  namespace fs = std::filesystem;
  const std::string encoded = QFile::encodeName(path).toStdString();
  std::error_code error;
  if (encoded.empty() || fs::exists(fs::path(encoded), error)) return encoded;
  fs::path found = path.startsWith(u'/') ? fs::path("/") : fs::path();
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    fs::path candidate = found / QFile::encodeName(part).toStdString();
    if (!fs::exists(candidate, error)) {
      std::vector<fs::path> matches;
      const fs::path folder = found.empty() ? fs::path(".") : found;
      for (auto entry = fs::directory_iterator(folder, error);
           !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (QFile::decodeName(QByteArray::fromStdString(name)) == part) {
          matches.push_back(entry->path().filename());
        }
      }
      if (matches.size() != 1) return encoded;
      candidate = found / matches.front();
    }
    found = std::move(candidate);
  }
  return found.string();
}

QtForm1Window::QtForm1Window(QWidget* parent) : QtForm1Window(Form1Font(), parent) {}

QtForm1Window::QtForm1Window(const QFont& font, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1Window"));
  setWindowTitle(FromName(kApplicationTitle));
  setWindowIcon(ApplicationIcon());
  // A fixed border with the system menu and minimise only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(font);

  // The client area at its described size, in an area that scrolls where the
  // screen cannot hold it.
  scroll_area_ = new QScrollArea(this);
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setFocusPolicy(Qt::NoFocus);
  client_ = new QWidget;
  client_->setObjectName(QStringLiteral("Form1"));
  client_->setFixedSize(kForm1ClientWidth, kForm1ClientHeight);
  scroll_area_->setWidget(client_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_area_);

  CreateControls();
  SetAccelerators();
  FitLabels();
  FitButtons();
  SetTabOrder();
  SetAccessibleNames();
  ConnectHandlers();
  FitOnScreen();

  progress_timer_ = new QTimer(this);
  progress_timer_->setInterval(kProgressTickMs);
  connect(progress_timer_, &QTimer::timeout, this, [this] {
    if (form_ != nullptr) form_->DigestProgressTick();
  });
}

QtForm1Window::~QtForm1Window() {
  SetBusy(false);
}

void QtForm1Window::CreateControls() {
  for (const TControlLayout& layout : kForm1Controls) {
    QWidget* parent = layout.parent.empty() ? client_ : Control(layout.parent);
    QWidget* control = NewControl(layout, parent);
    control->setObjectName(FromName(layout.name));
    control->setGeometry(layout.left, layout.top, layout.width, layout.height);
    if (!layout.tab_stop) control->setFocusPolicy(Qt::ClickFocus);
  }
}

// The stated label sizes fit their captions in the window's own font; a
// wider font needs more. A label grows into the free space beside and below
// it, never under another control or past its group box; where that room is
// too small, its font steps down by one point.
void QtForm1Window::FitLabels() {
  std::vector<QWidget*> controls;
  for (const TControlLayout& layout : kForm1Controls) {
    if (layout.kind != TControlKind::kGroupBox) controls.push_back(Control(layout.name));
  }
  const auto area_of = [this](const QWidget& control) {
    return RectIn(*client_, *control.parentWidget(), control.geometry());
  };
  for (QWidget* control : controls) {
    auto* label = qobject_cast<QLabel*>(control);
    if (label == nullptr) continue;
    const QRect stated = area_of(*label);
    std::vector<QRect> others;
    for (const QWidget* other : controls) {
      if (other != label) others.push_back(area_of(*other));
    }
    const QWidget& parent = *label->parentWidget();
    const QRect bounds = RectIn(*client_, parent, parent.contentsRect());

    // Sizes the label for its caption in the label's font; false where the
    // room is too small and the caption is cut.
    const auto fit = [&] {
      const QRect extent =
          CaptionExtent(QFontMetricsF(label->font(), label), ShownCaption(label->text()));
      // Ink left of or above the origin moves the caption in by as much.
      label->setContentsMargins(-extent.left(), -extent.top(), 0, 0);
      // The label's own layout of the text may round up a pixel more.
      const QSize needed = extent.size().expandedTo(label->sizeHint());
      const QSize wanted = needed.expandedTo(stated.size());
      const QSize room = FreeRoom(QRect(stated.topLeft(), wanted), bounds, others);
      label->resize(wanted.boundedTo(room));
      return needed.width() <= room.width() && needed.height() <= room.height();
    };
    if (!fit()) {
      QFont smaller = label->font();
      smaller.setPointSizeF(smaller.pointSizeF() - 1);
      label->setFont(smaller);
      fit();
    }
  }
}

// A button cannot grow in the fixed layout: where its caption does not fit
// at the stated size, its font steps down by one point.
void QtForm1Window::FitButtons() {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (ButtonCaptionFits(*button)) continue;
    QFont smaller = button->font();
    smaller.setPointSizeF(smaller.pointSizeF() - 1);
    button->setFont(smaller);
  }
}

void QtForm1Window::SetTabOrder() {
  std::vector<std::string_view> sequence;
  AppendTabSequence({}, sequence);
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    QWidget::setTabOrder(Control(sequence[i - 1]), Control(sequence[i]));
  }
}

void QtForm1Window::SetAccessibleNames() {
  for (const auto& [name, accessible_name] : kForm1AccessibleNames) {
    Control(name)->setAccessibleName(FromName(accessible_name));
  }
}

void QtForm1Window::SetAccelerators() {
  for (const TAccelerator& accelerator : kForm1Accelerators) {
    auto* label = static_cast<QLabel*>(Control(accelerator.label));
    QString caption = label->text();
    caption.insert(caption.indexOf(QLatin1Char(accelerator.key)), u'&');
    label->setText(caption);
    label->setBuddy(Control(accelerator.control));
  }
}

void QtForm1Window::FitOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  // The frame that the window manager puts around the window, as far as it
  // is known yet (it is not before the window is first shown).
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
  const QRect room = screen->availableGeometry().marginsRemoved(margins);

  QSize size(kForm1ClientWidth, kForm1ClientHeight);
  // A scroll bar for the dimension that does not fit takes room of the other.
  if (size.height() > room.height()) {
    size.rwidth() += scroll_area_->verticalScrollBar()->sizeHint().width();
  }
  if (size.width() > room.width()) {
    size.rheight() += scroll_area_->horizontalScrollBar()->sizeHint().height();
  }
  size = size.boundedTo(room.size()).expandedTo(QSize(1, 1));
  setFixedSize(size);

  // move() places the frame; the frame's top left corner may lie from the
  // room's top left corner up to where the frame still ends inside it.
  const auto place = [](int wanted, int first, int last) {
    return std::max(first, std::min(wanted, last));
  };
  move(place(kForm1Left, room.left() - margins.left(),
             room.right() + 1 - size.width() - margins.left()),
       place(kForm1Top, room.top() - margins.top(),
             room.bottom() + 1 - size.height() - margins.top()));
}

void QtForm1Window::ConnectHandlers() {
  using Handler = void (TForm1::*)();
  constexpr std::array<std::pair<std::string_view, Handler>, 5> kClicks = {{
      {"Button1", &TForm1::Button1Click},
      {"Button2", &TForm1::Button2Click},
      {"Button3", &TForm1::Button3Click},
      {"Button4", &TForm1::Button4Click},
      {"Button5", &TForm1::Button5Click},
  }};
  for (const auto& [name, handler] : kClicks) {
    auto* button = static_cast<QPushButton*>(Control(name));
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, handler = handler] {
      // Through a local copy: GCC 12's vptr check miscompiles the member
      // pointer call on form_ read through the captured this.
      TForm1* const form = form_;
      if (form != nullptr) (form->*handler)();
    });
  }
  for (const auto& [name, field] : kDropTargets) {
    QWidget* control = Control(name);
    control->setAcceptDrops(true);
    control->installEventFilter(this);
  }
  connect(static_cast<QLineEdit*>(Control("Edit1")), &QLineEdit::textEdited, this, [this] {
    if (TForm1* form = form_) form->Edit1Change();
  });
  connect(static_cast<QLineEdit*>(Control("Edit2")), &QLineEdit::textEdited, this, [this] {
    if (TForm1* form = form_) form->Edit2Change();
  });
  auto* combo = static_cast<QComboBox*>(Control("ComboBox1"));
  connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
    // The box tells what its selected entry's hint tells.
    const QString hint = index < 0 ? QString() : combo->itemData(index, Qt::ToolTipRole).toString();
    combo->setToolTip(hint);
    combo->setAccessibleDescription(hint);
    if (TForm1* form = form_) form->ComboBox1Change();
  });
}

QWidget* QtForm1Window::Control(std::string_view name) const {
  return findChild<QWidget*>(FromName(name));
}

TOpenFileResult QtForm1Window::ExecuteOpenDialog(std::string_view title, std::string_view filter) {
  QtOpenDialog dialog(this, FromName(title), QDir::currentPath());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(QtNameFilters(filter));

  TOpenFileResult result;
  if (dialog.exec() != QDialog::Accepted) return result;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return result;
  result.confirmed = true;
  for (const QString& file : files) {
    result.files.push_back(ExistingPathBytes(QDir::toNativeSeparators(file)));
  }
  // The window opens the chosen file by its bare name, relative to here.
  std::error_code error;
  std::filesystem::current_path(std::filesystem::path(result.files.front()).parent_path(), error);
  return result;
}

std::string QtForm1Window::GetText(TTextControl control) {
  QWidget* widget = Control(ControlName(control));
  if (const auto* memo = dynamic_cast<const QtMemo*>(widget)) return ToBytes(memo->Text());
  if (const auto* label = qobject_cast<QLabel*>(widget)) return ToBytes(label->text());
  return ToBytes(static_cast<QLineEdit*>(widget)->text());
}

void QtForm1Window::SetText(TTextControl control, std::string_view text) {
  QWidget* widget = Control(ControlName(control));
  if (auto* memo = dynamic_cast<QtMemo*>(widget)) {
    memo->SetText(ControlText(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(ControlText(text));
    label->setVisible(!label->text().isEmpty());
  } else {
    auto* edit = static_cast<QLineEdit*>(widget);
    edit->setText(ControlText(text));
    edit->setCursorPosition(0);  // show the start of a text longer than the field
  }
}

TListEntry QtForm1Window::SelectedListEntry() {
  const auto* combo = static_cast<QComboBox*>(Control("ComboBox1"));
  TListEntry entry;
  entry.index = combo->currentIndex();
  if (entry.index >= 0) entry.text = ToBytes(combo->itemText(entry.index));
  return entry;
}

void QtForm1Window::SetListEntryHint(int index, std::string_view hint) {
  static_cast<QComboBox*>(Control("ComboBox1"))
      ->setItemData(index, ControlText(hint), Qt::ToolTipRole);
}

void QtForm1Window::SelectAllAndCopyMemo3() {
  auto* memo = dynamic_cast<QtMemo*>(Control("Memo3"));
  memo->SelectAllText();
  QGuiApplication::clipboard()->setText(memo->PlainText());
}

void QtForm1Window::CloseWindow() {
  close();
}

void QtForm1Window::SetApplicationTitle(std::string_view title) {
  application_title_ = FromName(title);
  QGuiApplication::setApplicationDisplayName(application_title_);
}

std::string QtForm1Window::ApplicationTitle() {
  return ToBytes(application_title_);
}

void QtForm1Window::ShowErrorBox(std::string_view message, std::string_view title) {
  QMessageBox box(QMessageBox::Critical, ControlText(title), ControlText(message), QMessageBox::Ok,
                  this);
  box.exec();
}

void QtForm1Window::RunOnEventLoop(std::function<void()> task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtForm1Window::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    progress_timer_->start();
  } else {
    QGuiApplication::restoreOverrideCursor();
    progress_timer_->stop();
  }
}

bool QtForm1Window::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
      return PressOnReturn(*button, static_cast<QKeyEvent&>(*event));
    }
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
      event->type() == QEvent::Drop) {
    for (const auto& [name, field] : kDropTargets) {
      if (watched == Control(name)) return TakeDroppedFiles(field, *event);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Return and the keypad's Enter press a button as Space does, once per
// press: a held key does not repeat the click.
bool QtForm1Window::PressOnReturn(QPushButton& button, QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (!enter || modifiers != Qt::NoModifier) return false;
  if (!event.isAutoRepeat()) button.click();
  return true;
}

// A drag that carries one or two local files is taken by the fields and
// buttons of File #1 and File #2: one file goes to the field of the control
// it is dropped on, two fill File #1 and File #2. Any other drag is refused
// there, so that neither text nor a link lands in a digest field. The files
// are digested once the drop has been answered, so that an error box does
// not hold up the dragging program.
bool QtForm1Window::TakeDroppedFiles(TTextControl field, QEvent& event) {
  auto& drop = static_cast<QDropEvent&>(event);  // drag enter and move are drop events
  std::vector<std::string> files = DraggedFiles(drop.mimeData());
  if (files.empty() || files.size() > kMostDroppedFiles) {
    drop.ignore();
    return true;
  }
  drop.acceptProposedAction();
  if (event.type() == QEvent::Drop) {
    RunOnEventLoop([this, field, files = std::move(files)] {
      if (form_ == nullptr) return;
      if (files.size() == 1) {
        form_->FileDropped(field, files.front());
      } else {
        form_->OpenFiles(files);
      }
    });
  }
  return true;
}

void QtForm1Window::keyPressEvent(QKeyEvent* event) {
  if (form_ != nullptr && event->key() == Qt::Key_Escape) form_->CancelDigests();
  // A control that does not handle a key passes it on to the window; such a
  // key press is not the window's own.
  const QWidget* focused = focusWidget();
  if (form_ == nullptr || (focused != nullptr && focused != this)) {
    QWidget::keyPressEvent(event);
    return;
  }
  form_->FormKeyDown(VirtualKeyCode(event->key()), ShiftStateOf(event->modifiers()));
}

void QtForm1Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitted_on_show_) return;
  fitted_on_show_ = true;
  FitOnScreen();
}

void QtForm1Window::closeEvent(QCloseEvent* event) {
  if (TForm1* form = std::exchange(form_, nullptr)) form->FormClose();
  event->accept();
}

std::string QtSettings::InitialKeyText() {
  const QSettings settings(QString::fromLatin1(kSettingsOrganisation),
                           QString::fromLatin1(kSettingsApplication));
  const QString fallback = FromName(kDefaultInitialKeyText);
  return ToBytes(settings.value(QString::fromLatin1(kInitialKeyTextKey), fallback).toString());
}

}  // namespace vantrel
