/*
 * Tests the component model and its text descriptions. An owner holds its components and destroys
 * them. Names are checked when set and found without regard to letter case. Components are told
 * through Notification when others are inserted or removed. WriteDescription turns an owner's
 * components into sections of "Key = value" lines, and ReadDescription builds components back from
 * that text, resolving references and event handler names. TProbe logs each notification and its
 * own destruction into a shared Log, and its WriteProperties and ReadProperty must agree on the
 * keys Label, Color, Peer and OnProgress.
 */
#include "vantrel/managers/component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {
namespace {

using Log = std::vector<std::string>;

// A component that records what it is told and stores one value of each kind:
// a text (Label), a symbol (Color), a component reference (Peer) and an event.
class TProbe : public TComponent {
 public:
  // ClassName returns this, so it is the class named in section headers such as "[First: TProbe]".
  static constexpr std::string_view kClassName = "TProbe";

  // A null log makes Record do nothing, so probes made without a log are created and destroyed
  // without entries.
  explicit TProbe(TComponent* owner = nullptr, std::string name = {}, Log* log = nullptr)
      : TComponent(owner, std::move(name)), log_(log) {}
  // The destructor body runs before the base destructor, which is why each "destroyed" entry comes
  // before the remove notifications the others receive for the same probe.
  ~TProbe() override { Record(Name() + " destroyed"); }

  std::string_view ClassName() const override { return kClassName; }

  std::string label;
  std::string color;
  TProbe* peer = nullptr;
  TProgressEventProperty on_progress;

 protected:
  // The base handling runs first. Clearing peer when that very component is removed keeps peer
  // from pointing at a destroyed component.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    Record(Name() + (operation == opInsert ? " insert " : " remove ") + component->Name());
    if (operation == opRemove && component == peer) peer = nullptr;
  }

  // Each write adds one line in this order. Empty label and color are skipped, and the expected
  // texts show that a null peer and an unset event add no line either.
  void WriteProperties(TDescriptionWriter& writer) const override {
    if (!label.empty()) writer.WriteText("Label", label);
    if (!color.empty()) writer.WriteSymbol("Color", color);
    writer.WriteReference("Peer", peer);
    on_progress.Write("OnProgress", writer);
  }

  // Returns true for a key this class handles. Any other key goes to the base class, which makes a
  // key such as "Size" a description error.
  bool ReadProperty(const TStoredValue& value, TDescriptionReader& reader) override {
    if (value.name == "Label") {
      label = value.Text();
    } else if (value.name == "Color") {
      color = value.Symbol();
    } else if (value.name == "Peer") {
      // The reference is set through a callback, so a Peer naming a component described further
      // down is still resolved once that component exists.
      reader.ReadReference<TProbe>(value, [this](TProbe* probe) { peer = probe; });
    } else if (value.name == "OnProgress") {
      on_progress.Read(value, reader);
    } else {
      return TComponent::ReadProperty(value, reader);
    }
    return true;
  }

 private:
  void Record(std::string entry) {
    if (log_ != nullptr) log_->push_back(std::move(entry));
  }

  // Not owned. The log must outlive the probe, because the destructor still writes to it.
  Log* log_;
};

// If the name is refused, the constructor throws inside make_unique before release, so nothing is
// left to free. Otherwise the owner holds the probe and destroys it.
TProbe* AddProbe(TComponent& owner, std::string name, Log* log = nullptr) {
  return std::make_unique<TProbe>(&owner, std::move(name), log).release();  // owner holds it
}

// ---------------------------------------------------------------------------
// Ownership, names and notification

TEST(ComponentTest, OwnerDestroysItsComponentsLastFirstAndTellsTheRest) {
  Log log;
  {
    TComponent owner(nullptr, "Owner");
    AddProbe(owner, "A", &log);
    AddProbe(owner, "B", &log);
    AddProbe(owner, "C", &log);
    // Drops the insert notifications logged while the probes were added.
    log.clear();
  }
  // Owned components go newest first, and each survivor is told of each removal. C goes first and
  // A and B hear of it, then B goes and A hears of it, then A goes.
  EXPECT_EQ(log, (Log{"C destroyed", "A remove C", "B remove C", "B destroyed", "A remove B",
                      "A destroyed"}));
}

TEST(ComponentTest, ComponentDestroyedEarlyLeavesItsOwner) {
  Log log;
  TComponent owner;
  TProbe* first = AddProbe(owner, "First", &log);
  TProbe* second = AddProbe(owner, "Second", &log);
  // Only First is told. A component gets no notification of its own insertion.
  EXPECT_EQ(log, (Log{"First insert Second"}));
  log.clear();

  // Deleting an owned component directly takes it out of its owner, and the remaining sibling is
  // told.
  delete first;
  EXPECT_EQ(log, (Log{"First destroyed", "Second remove First"}));
  ASSERT_EQ(owner.ComponentCount(), 1u);
  EXPECT_EQ(owner.Components(0), second);
  EXPECT_EQ(second->Owner(), &owner);
  EXPECT_EQ(owner.FindComponent("First"), nullptr);
}

TEST(ComponentTest, FindComponentIgnoresLetterCase) {
  TComponent owner;
  // An unnamed probe, to show that an empty name never matches.
  AddProbe(owner, "");
  TProbe* named = AddProbe(owner, "HashManager1");
  EXPECT_EQ(owner.FindComponent("hashmanager1"), named);
  EXPECT_EQ(FindComponentOf<TProbe>(owner, "HASHMANAGER1"), named);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  // A prefix is not a match: names are compared whole.
  EXPECT_EQ(owner.FindComponent("HashManager"), nullptr);
}

TEST(ComponentTest, RefusedNamesLeaveTheOwnerUnchanged) {
  TComponent owner;
  TProbe* first = AddProbe(owner, "First");
  TProbe* unnamed = AddProbe(owner, "");
  AddProbe(owner, "");  // several unnamed components are fine

  // Each name is refused either because it equals "First" apart from case or because it is not an
  // identifier. After each refusal the count stays 3 and the unnamed probe keeps its empty name.
  for (std::string_view name : {"first", "FIRST", "1st", "two words", "a-b", "Ünicode"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(AddProbe(owner, std::string(name)), EComponentError);
    EXPECT_EQ(owner.ComponentCount(), 3u);
    EXPECT_THROW(unnamed->SetName(std::string(name)), EComponentError);
    EXPECT_EQ(unnamed->Name(), "");
  }
  // Setting a component's own name again does not clash with itself.
  first->SetName("First");  // its own name again
  first->SetName("_Renamed2");
  EXPECT_EQ(owner.FindComponent("_renamed2"), first);
}

TEST(ComponentTest, FreeNotificationTellsWhicheverSurvives) {
  Log log;
  auto a = std::make_unique<TProbe>(nullptr, "A", &log);
  auto b = std::make_unique<TProbe>(nullptr, "B", &log);
  // The link works without any owner, so B is told when A is destroyed.
  a->FreeNotification(b.get());
  a->FreeNotification(b.get());  // linking twice tells once
  a.reset();
  EXPECT_EQ(log, (Log{"A destroyed", "B remove A"}));

  log.clear();
  a = std::make_unique<TProbe>(nullptr, "A", &log);
  a->FreeNotification(b.get());
  b.reset();  // the component that asked goes first: the link goes with it
  a.reset();
  // A is told of B's removal, and after that A's destruction tells no one.
  EXPECT_EQ(log, (Log{"B destroyed", "A remove B", "A destroyed"}));
}

TEST(ComponentTest, RemovedFreeNotificationIsNotSent) {
  Log log;
  auto a = std::make_unique<TProbe>(nullptr, "A", &log);
  TProbe b(nullptr, "B", &log);
  a->FreeNotification(&b);
  a->FreeNotification(a.get());  // never linked to itself
  a->RemoveFreeNotification(&b);
  a.reset();
  // Only A's own entry: B was unlinked and is not told.
  EXPECT_EQ(log, (Log{"A destroyed"}));
}

// ---------------------------------------------------------------------------
// Descriptions

class DescriptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registration lets ReadDescription create sections that name these classes.
    RegisterComponentClass<TProbe>();
    RegisterComponentClass<TComponent>();
  }
};

TEST_F(DescriptionTest, WritesSectionsAndValuesInOrder) {
  TComponent root;
  TProbe* first = AddProbe(root, "First");
  first->label = "Quote \" and backslash \\ and tab\t";
  first->color = "clRed";
  TProbe* second = AddProbe(root, "Second");
  second->peer = first;
  AddProbe(root, "");

  // Quote and backslash are escaped with a backslash, and the tab becomes \x09. Sections are
  // separated by a blank line, and an unnamed component has nothing before the colon.
  EXPECT_EQ(WriteDescription(root),
            "[First: TProbe]\n"
            "Label = \"Quote \\\" and backslash \\\\ and tab\\x09\"\n"
            "Color = clRed\n"
            "\n"
            "[Second: TProbe]\n"
            "Peer = First\n"
            "\n"
            "[: TProbe]\n");
}

TEST_F(DescriptionTest, LoadsWhatWasWritten) {
  std::string every_byte;
  // The label holds every byte value from 0 to 255, to test escaping of all of them.
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);

  TComponent source;
  TProbe* first = AddProbe(source, "First");
  first->label = every_byte;
  TProbe* second = AddProbe(source, "Second");
  second->color = "clBlue";
  second->peer = first;
  first->peer = second;  // refers to a component further down
  const std::string text = WriteDescription(source);
  // The written text holds only printable ASCII and newlines, so control bytes and high bytes must
  // all be escaped.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return c == '\n' || (c >= 32 && c <= 126); }));

  TComponent loaded;
  ReadDescription(loaded, text);
  ASSERT_EQ(loaded.ComponentCount(), 2u);
  auto* loaded_first = FindComponentOf<TProbe>(loaded, "First");
  auto* loaded_second = FindComponentOf<TProbe>(loaded, "Second");
  ASSERT_NE(loaded_first, nullptr);
  ASSERT_NE(loaded_second, nullptr);
  EXPECT_EQ(loaded.Components(0), loaded_first);
  EXPECT_EQ(loaded_first->label, every_byte);
  EXPECT_EQ(loaded_first->peer, loaded_second);
  EXPECT_EQ(loaded_second->peer, loaded_first);
  EXPECT_EQ(loaded_second->color, "clBlue");
  // Writing the loaded components again gives the same text, so the round trip loses nothing.
  EXPECT_EQ(WriteDescription(loaded), text);
}

TEST_F(DescriptionTest, AcceptsCommentsBlankLinesAndCarriageReturns) {
  TComponent root;
  // Lines starting with # are skipped, "\r\n" line ends and blank lines are accepted, and
  // whitespace around brackets, colon and "=" is dropped. The "=" inside the quoted text is part
  // of the value.
  ReadDescription(root,
                  "# settings\r\n\r\n  [ Probe1 :TProbe ]  \r\n\tLabel=\"a = b\"\r\n"
                  "# Label = \"ignored\"\r\n");
  auto* probe = FindComponentOf<TProbe>(root, "Probe1");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->label, "a = b");
}

TEST_F(DescriptionTest, ResolvesReferencesToComponentsTheOwnerAlreadyHolds) {
  TComponent root;
  TProbe* existing = AddProbe(root, "Existing");
  // "existing" in lower case finds Existing, so references are looked up without regard to case.
  ReadDescription(root, "[Newer: TProbe]\nPeer = existing\n");
  EXPECT_EQ(FindComponentOf<TProbe>(root, "Newer")->peer, existing);
}

TEST_F(DescriptionTest, EventValuesNameHandlers) {
  int calls = 0;
  // Maps handler names to events. An event value in a description is looked up here by name.
  const TEventHandlers handlers = {
      {"ProbeProgress",
       TProgressEvent([&calls](TObject*, std::int64_t, std::int64_t) { ++calls; })}};
  TComponent root;
  ReadDescription(root, "[Probe1: TProbe]\nOnProgress = ProbeProgress\n", &handlers);
  auto* probe = FindComponentOf<TProbe>(root, "Probe1");
  ASSERT_TRUE(probe->on_progress.Event());
  probe->on_progress.Event()(nullptr, 1, 2);
  EXPECT_EQ(calls, 1);
  // The handler name, not the function, is written back.
  EXPECT_EQ(WriteDescription(root), "[Probe1: TProbe]\nOnProgress = ProbeProgress\n");

  // An event assigned in code without a handler name cannot be stored.
  probe->on_progress.Assign(TProgressEvent([](TObject*, std::int64_t, std::int64_t) {}));
  EXPECT_EQ(WriteDescription(root), "[Probe1: TProbe]\n");
}

// One malformed input. The field what names the case and its test, and line is the line number,
// counted from 1, that the error must report.
struct BrokenDescription {
  std::string_view what;
  std::string_view text;
  int line;
};

constexpr BrokenDescription kBrokenDescriptions[] = {
    {"value before any section", "Label = \"x\"\n[P: TProbe]\n", 1},
    {"header without colon", "[P TProbe]\n", 1},
    {"header without bracket", "\n[P: TProbe\n", 2},
    {"header without class", "[P: ]\n", 1},
    {"unknown class", "[P: TProbe]\n[Q: TNoSuchClass]\n", 2},
    {"name not an identifier", "[9P: TProbe]\n", 1},
    {"name taken", "[P: TProbe]\n[p: TProbe]\n", 2},
    {"line without equals", "[P: TProbe]\nLabel\n", 2},
    {"key not an identifier", "[P: TProbe]\nLa bel = \"x\"\n", 2},
    {"unclosed text", "[P: TProbe]\nLabel = \"abc\n", 2},
    {"unknown escape", "[P: TProbe]\nLabel = \"a\\q\"\n", 2},
    {"short hex escape", "[P: TProbe]\nLabel = \"a\\x4\"\n", 2},
    {"text after the quote", "[P: TProbe]\nLabel = \"a\" b\n", 2},
    {"number value", "[P: TProbe]\nLabel = 12\n", 2},
    {"empty value", "[P: TProbe]\nLabel =\n", 2},
    {"symbol for a text", "[P: TProbe]\nLabel = Red\n", 2},
    {"text for a symbol", "[P: TProbe]\nColor = \"Red\"\n", 2},
    {"unknown key", "[P: TProbe]\nSize = \"1\"\n", 2},
    {"reference to nobody", "[P: TProbe]\n\nPeer = Nobody\n", 3},
    {"reference of another class", "[X: TComponent]\n[P: TProbe]\nPeer = X\n", 3},
    {"unknown handler", "[P: TProbe]\nOnProgress = Missing\n", 2},
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const BrokenDescription& broken, std::ostream* out) {
  *out << broken.what;
}

class BrokenDescriptionTest : public DescriptionTest,
                              public ::testing::WithParamInterface<BrokenDescription> {};

TEST_P(BrokenDescriptionTest, RaisesWithTheLineAndCreatesNothing) {
  const BrokenDescription& broken = GetParam();
  TComponent root;
  TProbe* existing = AddProbe(root, "Existing");
  try {
    ReadDescription(root, broken.text);
    FAIL() << "no error for " << broken.what;
  } catch (const EDescriptionError& error) {
    // Only the "Description line N: " prefix is checked, not the rest of the message.
    const std::string prefix = "Description line " + std::to_string(broken.line) + ": ";
    EXPECT_EQ(std::string_view(error.what()).substr(0, prefix.size()), prefix) << error.what();
  }
  // A failed read leaves only the component the owner already had. Sections read before the
  // failing line, such as P in "name taken", are not kept.
  ASSERT_EQ(root.ComponentCount(), 1u);
  EXPECT_EQ(root.Components(0), existing);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenDescriptionTest, ::testing::ValuesIn(kBrokenDescriptions),
                         [](const auto& info) {
                           // gtest test names cannot contain spaces, so they are replaced with
                           // underscores.
                           std::string name(info.param.what);
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace vantrel
