// The stored description of the main window Form1: its size and place, its
// controls with their layout and captions, the items of ComboBox1 and the
// description of its non-visual components, from which the component layer
// creates HashManager1 and CipherManager1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vantrel {

// The window's non-visual components, in the description format of
// vantrel/managers/component.h.
inline constexpr std::string_view kForm1Components = R"(# Components of Form1
[HashManager1: THashManager]
Hash = "THash_MD5"

[CipherManager1: TCipherManager]
Mode = cmCTS
HashManager = HashManager1
Cipher = "TCipher_Blowfish"
)";

inline constexpr int kForm1Left = 147;
inline constexpr int kForm1Top = 102;
inline constexpr int kForm1ClientWidth = 360;
inline constexpr int kForm1ClientHeight = 428;

// The window's font. Where it is not installed, a free sans serif of close
// widths stands in, and where that is missing too, the platform's standard
// sans serif; both at the same size.
inline constexpr std::string_view kForm1FontName = "MS Sans Serif";
inline constexpr std::string_view kForm1StandInFontName = "Liberation Sans";
inline constexpr int kForm1FontPoints = 8;

enum class TControlKind : std::uint8_t { kGroupBox, kLabel, kEdit, kMemo, kButton, kComboBox };

inline constexpr int kNoTabOrder = -1;  // labels take no focus

struct TControlLayout {
  std::string_view name;
  TControlKind kind;
  std::string_view parent;  // empty: the window itself
  int left;
  int top;
  int width;
  int height;
  int tab_order;  // among the controls of the same parent
  std::string_view caption;
  bool read_only = false;
  bool tab_stop = true;
  bool word_wrap = false;  // labels: the caption breaks into lines at blanks
};

// In order of creation, which is also the order of stacking: the controls on
// top of GroupBox2 belong to the window and come after it.
inline constexpr std::array<TControlLayout, 26> kForm1Controls = {{
    {"GroupBox2", TControlKind::kGroupBox, "", 1, 0, 356, 123, 5, "Compare Two Files (MD5)"},
    {"Label1", TControlKind::kLabel, "GroupBox2", 22, 36, 32, 13, kNoTabOrder, "File #1"},
    {"Label2", TControlKind::kLabel, "GroupBox2", 22, 65, 32, 13, kNoTabOrder, "File #2"},
    {"Label3", TControlKind::kLabel, "GroupBox2", 22, 95, 58, 13, kNoTabOrder, "The Same? "},
    {"Edit1", TControlKind::kEdit, "", 68, 32, 165, 21, 0, ""},
    {"Edit2", TControlKind::kEdit, "", 68, 61, 167, 21, 6, ""},
    {"Edit3", TControlKind::kEdit, "", 92, 88, 49, 21, 3, ""},
    {"Button1", TControlKind::kButton, "", 245, 32, 74, 21, 1, "Open File..."},
    {"Button2", TControlKind::kButton, "", 245, 61, 75, 21, 2, "Open File..."},
    {"GroupBox1", TControlKind::kGroupBox, "", 1, 124, 356, 301, 4, "Encrypt Text"},
    {"Label8", TControlKind::kLabel, "GroupBox1", 16, 26, 92, 13, kNoTabOrder,
     "Encryption Method:"},
    {"Label9", TControlKind::kLabel, "GroupBox1", 16, 52, 74, 13, kNoTabOrder, "Encryption Key:"},
    // A note in the free room beside the list, shown only while it has text:
    // which cipher stands in for a list name that has none of its own.
    {"Label10", TControlKind::kLabel, "GroupBox1", 272, 20, 78, 44, kNoTabOrder, "", false, true,
     true},
    {"ComboBox1", TControlKind::kComboBox, "GroupBox1", 121, 18, 145, 21, 7, "Blowfish", false,
     false},
    // Edit4 takes its text from the setting InitialKeyText.
    {"Edit4", TControlKind::kEdit, "GroupBox1", 121, 44, 145, 21, 6, ""},
    {"Label4", TControlKind::kLabel, "GroupBox1", 18, 79, 44, 13, kNoTabOrder, "PlainText"},
    {"Label5", TControlKind::kLabel, "GroupBox1", 172, 80, 51, 13, kNoTabOrder, "CipherText"},
    {"Memo1", TControlKind::kMemo, "GroupBox1", 14, 94, 149, 65, 0, ""},
    {"Memo2", TControlKind::kMemo, "GroupBox1", 168, 94, 175, 83, 4, "", true},
    {"Button3", TControlKind::kButton, "GroupBox1", 14, 161, 67, 18, 1, "Encrypt"},
    {"Button5", TControlKind::kButton, "GroupBox1", 94, 161, 67, 18, 8, "Clipboard"},
    {"Label6", TControlKind::kLabel, "GroupBox1", 16, 184, 51, 13, kNoTabOrder, "CipherText"},
    {"Label7", TControlKind::kLabel, "GroupBox1", 170, 185, 44, 13, kNoTabOrder, "PlainText"},
    {"Memo3", TControlKind::kMemo, "GroupBox1", 14, 200, 149, 65, 2, ""},
    {"Memo4", TControlKind::kMemo, "GroupBox1", 168, 200, 175, 83, 5, "", true},
    {"Button4", TControlKind::kButton, "GroupBox1", 14, 269, 67, 18, 3, "Decrypt"},
}};

// The names by which assistive technology announces the controls that show
// no caption of their own (labels, group boxes and buttons are announced by
// their captions). Each holds the caption of the label beside the control,
// and where two controls share one, what sets them apart.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11>
    kForm1AccessibleNames = {{
        {"Edit1", "File #1"},
        {"Button1", "Open File... (File #1)"},
        {"Edit2", "File #2"},
        {"Button2", "Open File... (File #2)"},
        {"Edit3", "The Same?"},
        {"ComboBox1", "Encryption Method"},
        {"Edit4", "Encryption Key"},
        {"Memo1", "PlainText (to encrypt)"},
        {"Memo2", "CipherText (encrypted)"},
        {"Memo3", "CipherText (to decrypt)"},
        {"Memo4", "PlainText (decrypted)"},
    }};

// An accelerator: Alt and key move the focus to control, and the key is
// marked in the caption of label.
struct TAccelerator {
  std::string_view label;
  std::string_view control;
  char key;
};

// The Tab key passes ComboBox1 by (the original tab order); Alt+M of its
// caption "Encryption Method:" reaches it.
inline constexpr std::array<TAccelerator, 1> kForm1Accelerators = {{
    {"Label8", "ComboBox1", 'M'},
}};

// The cipher names of ComboBox1, in list order. Names that the cipher
// registry does not hold select the default cipher.
inline constexpr std::array<std::string_view, 39> kComboBox1Items = {
    "BlowFish",
    "3Way",
    "Gost",
    "IDEA",
    "Q128",
    "SAFER-K40",
    "SAFER-SK40",
    "SAFER-K64",
    "SAFER-SK64",
    "SAFER-K128",
    "SAFER-SK128",
    "SCOP",
    "Shark",
    "Square",
    "TEA",
    "TEA extended",
    "Twofish",
    "Cast 128",
    "Cast 256",
    "DES Single 8byte",
    "DES Double 8byte",
    "DES Double 16byte",
    "DES Triple 8byte",
    "DES Triple 16byte",
    "DES Triple 24byte",
    "DESX",
    "Diamond II",
    "Diamond II Lite",
    "FROG",
    "Mars",
    "Misty 1",
    "NewDES",
    "RC2",
    "RC4",
    "RC5",
    "RC6",
    "Rijndael",
    "Sapphire II",
    "Skipjack",
};

}  // namespace vantrel
