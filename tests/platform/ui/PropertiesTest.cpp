// Published properties and events reached by name.
#include <gtest/gtest.h>

#include "platform/sys/CodePages.h"
#include "platform/ui/Classes.h"
#include "platform/ui/Graphics.h"

namespace {

// TShade's enumerators must stay in the same order as the names in ShadeInfo, because properties
// map ordinals to names by position: GetOrdProp reads shDark as 2 and GetEnumProp turns it back
// into "shDark".
enum TShade { shLight, shMedium, shDark };
const TEnumInfo ShadeInfo{"TShade", {"shLight", "shMedium", "shDark"}};
// TPart is a scoped enum used as a set element, and PartInfo's names follow its order, so
// "[ptHead, ptFoot]" parses to the head and foot members.
enum class TPart { ptHead, ptBody, ptFoot };
using TParts = TSet<TPart>;
const TEnumInfo PartInfo{"TPart", {"ptHead", "ptBody", "ptFoot"}};

// One property of every kind, declared the way every control declares its
// own.
class TSample : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TSample(TComponent* owner) : TComponent(owner) {}

  int Width() const { return FWidth; }
  void SetWidth(int value) { FWidth = value; }
  int Color() const { return FColor; }
  void SetColor(int value) { FColor = value; }
  char Marker() const { return FMarker; }
  void SetMarker(char value) { FMarker = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  TShade Shade() const { return FShade; }
  void SetShade(TShade value) { FShade = value; }
  TParts Parts() const { return FParts; }
  void SetParts(TParts value) { FParts = value; }
  double Ratio() const { return FRatio; }
  void SetRatio(double value) { FRatio = value; }
  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& value) { FCaption = value; }
  // Count has no setter and is registered with a null setter below, so it is read-only by name,
  // and writing it through SetPropValue is refused.
  int Count() const { return 7; }
  TFont* Font() const { return FFont.get(); }
  // The font object is never replaced; the incoming font is passed to the owned one's Assign, so
  // Font() keeps returning the same pointer that GetObjectProp hands out.
  void SetFont(TFont* font) { FFont->Assign(font); }
  TSample* Buddy() const { return FBuddy; }
  // Buddy is a plain pointer and is not owned, so the caller must keep the pointee alive for as
  // long as it is set.
  void SetBuddy(TSample* value) { FBuddy = value; }

  // Events are public fields rather than getter and setter pairs; the Event registrations below
  // bind them by member pointer together with an event type name.
  TNotifyEvent OnClick;
  TCloseEvent OnClose;

 private:
  int FWidth = 0;
  int FColor = 0;
  char FMarker = ' ';
  bool FEnabled = true;
  TShade FShade = shLight;
  TParts FParts;
  double FRatio = 0;
  AnsiString FCaption;
  // The font is created with the component, so Font() is never null and dotted names such as
  // "Font.Charset" always have an object to descend into.
  std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
  TSample* FBuddy = nullptr;
};

// The class record is built once, as a function-local static, and chained to TComponent's record,
// so inherited names such as "Name" also resolve.
const TClassInfo& TSample::StaticClassInfo() {
  // Color passes ColorIdents, so a string such as "clRed" can be written to an integer property.
  // The Font and Buddy registrations name their class, which lets SetObjectProp refuse a TFont for
  // Buddy.
  static const TClassInfo info = TPublish<TSample>("TSample", &TComponent::StaticClassInfo())
      .Integer("Width", &TSample::Width, &TSample::SetWidth)
      .Integer("Color", &TSample::Color, &TSample::SetColor, &ColorIdents())
      .Char("Marker", &TSample::Marker, &TSample::SetMarker)
      .Boolean("Enabled", &TSample::Enabled, &TSample::SetEnabled)
      .Enumeration("Shade", ShadeInfo, &TSample::Shade, &TSample::SetShade)
      .Set("Parts", PartInfo, &TSample::Parts, &TSample::SetParts)
      .Float("Ratio", &TSample::Ratio, &TSample::SetRatio)
      .Text("Caption", &TSample::Caption, &TSample::SetCaption)
      .Integer("Count", &TSample::Count, nullptr)
      .Object<TFont>("Font", "TFont", &TSample::Font, &TSample::SetFont)
      .Object<TSample>("Buddy", "TSample", &TSample::Buddy, &TSample::SetBuddy)
      .Event("OnClick", &TSample::OnClick, "TNotifyEvent")
      .Event("OnClose", &TSample::OnClose, "TCloseEvent");
  return info;
}

// A class that adds nothing still answers its ancestors' properties.
class TSampleChild : public TSample {
  VEL_PUBLISHED
 public:
  using TSample::TSample;
};

// Registers no properties of its own, only a name and the parent record; lookups such as "Shade"
// on a child succeed through that parent link.
const TClassInfo& TSampleChild::StaticClassInfo() {
  static const TClassInfo info = TPublish<TSampleChild>("TSampleChild", &TSample::StaticClassInfo());
  return info;
}

// Names match regardless of case ("marker", "CAPTION"), and booleans report tkEnumeration. A
// dotted name descends into an object property ("Font.Charset"), while a dot after a non-object
// ("Width.Sub") or a missing leaf gives tkUnknown.
TEST(UiProperties, KindsAreReportedAndMissingOnesAreUnknown) {
  TSample sample(nullptr);
  struct Case {
    const char* Name;
    TTypeKind Kind;
  } cases[] = {{"Width", tkInteger}, {"marker", tkChar},   {"Enabled", tkEnumeration}, {"Shade", tkEnumeration},
               {"Parts", tkSet},     {"Ratio", tkFloat},   {"CAPTION", tkString},      {"Font", tkClass},
               {"OnClick", tkMethod}, {"Name", tkString},  {"Font.Charset", tkInteger}, {"ImeName", tkUnknown},
               {"Font.Missing", tkUnknown}, {"Width.Sub", tkUnknown}};
  for (const Case& c : cases) EXPECT_EQ(PropType(&sample, c.Name), c.Kind) << c.Name;
  EXPECT_TRUE(IsPublishedProp(&sample, "enabled"));
  // A null object answers false instead of being dereferenced.
  EXPECT_FALSE(IsPublishedProp(nullptr, "Enabled"));
  TSampleChild child(nullptr);
  EXPECT_EQ(PropType(&child, "Shade"), tkEnumeration);
  EXPECT_TRUE(child.InheritsFrom("TSample"));
  // Class names given to InheritsFrom are also matched regardless of case.
  EXPECT_TRUE(child.InheritsFrom("tcomponent"));
  EXPECT_FALSE(sample.InheritsFrom("TSampleChild"));
}

// Values are converted to the target kind: "120" becomes an integer, "clRed" goes through the
// color identifiers, "*" becomes one char, "shDark" is looked up by enum name, and a bracketed
// list becomes a set.
TEST(UiProperties, EachKindIsWrittenAndReadByName) {
  TSample sample(nullptr);
  EXPECT_TRUE(SetPropValue(&sample, "Width", Variant("120")));
  EXPECT_TRUE(SetPropValue(&sample, "Color", Variant("clRed")));
  EXPECT_TRUE(SetPropValue(&sample, "Marker", Variant("*")));
  // A WordBool variant is accepted for a Boolean property.
  EXPECT_TRUE(SetPropValue(&sample, "Enabled", Variant::FromWordBool(kWordFalse)));
  EXPECT_TRUE(SetPropValue(&sample, "Shade", Variant("shDark")));
  EXPECT_TRUE(SetPropValue(&sample, "Parts", Variant("[ptHead, ptFoot]")));
  EXPECT_TRUE(SetPropValue(&sample, "Ratio", Variant(2.5)));
  EXPECT_TRUE(SetPropValue(&sample, "Caption", Variant("品号")));
  // Dotted writes reach into the owned font, both through SetPropValue and through the typed
  // SetSetProp.
  EXPECT_TRUE(SetPropValue(&sample, "Font.Charset", Variant(136)));
  EXPECT_TRUE(SetSetProp(&sample, "Font.Style", "[fsBold]"));

  EXPECT_EQ(sample.Width(), 120);
  EXPECT_EQ(sample.Color(), clRed);
  EXPECT_EQ(sample.Marker(), '*');
  EXPECT_FALSE(sample.Enabled());
  EXPECT_EQ(sample.Shade(), shDark);
  EXPECT_EQ(sample.Parts(), (TParts{TPart::ptHead, TPart::ptFoot}));
  EXPECT_DOUBLE_EQ(sample.Ratio(), 2.5);
  EXPECT_EQ(sample.Caption(), "品号");
  EXPECT_EQ(sample.Font()->Charset(), 136);
  EXPECT_TRUE(sample.Font()->Style().Contains(TFontStyle::fsBold));

  EXPECT_EQ(GetPropValue(&sample, "Width").AsInteger(), 120);
  // A Boolean property reads back as a varBoolean variant, not as an integer.
  EXPECT_EQ(GetPropValue(&sample, "Enabled").Type(), varBoolean);
  EXPECT_EQ(GetOrdProp(&sample, "Shade"), 2);
  EXPECT_EQ(GetEnumProp(&sample, "Shade"), "shDark");
  // Set text is written back without spaces after the commas, even though the input had them.
  EXPECT_EQ(GetSetProp(&sample, "Parts"), "[ptHead,ptFoot]");
  EXPECT_EQ(GetStrProp(&sample, "Caption"), "品号");
  EXPECT_EQ(GetObjectProp(&sample, "Font"), sample.Font());
  EXPECT_EQ(GetPropValue(&sample, "Font.Charset").AsInteger(), 136);

  TSample buddy(nullptr);
  EXPECT_TRUE(SetObjectProp(&sample, "Buddy", &buddy));
  EXPECT_EQ(sample.Buddy(), &buddy);
  // Writing nullptr to an object property clears it.
  EXPECT_TRUE(SetObjectProp(&sample, "Buddy", nullptr));
  EXPECT_EQ(sample.Buddy(), nullptr);
}

// Every refused write must leave the value as it was. Refusals include a string that is not a
// number, a fraction or an empty/null/array value for an integer, ordinal 3 past the last shade,
// an unknown name, two characters for a Char, and any value for the read-only, object or event
// properties.
TEST(UiProperties, MissingPropertiesAndWrongKindValuesChangeNothing) {
  TSample sample(nullptr);
  sample.SetWidth(5);
  sample.SetCaption("keep");
  TSample buddy(nullptr);
  sample.SetBuddy(&buddy);
  TFont font;

  struct Case {
    const char* Name;
    Variant Value;
  } refused[] = {
      {"Width", Variant("abc")},          {"Width", Variant(1.5)},          {"Width", Variant()},
      {"Width", Variant::Null()},         {"Width", VarArrayOf({1, 2})},    {"Count", Variant(3)},
      {"Shade", Variant(3)},              {"Shade", Variant("shPurple")},   {"Parts", Variant("[ptHead,ptNone]")},
      {"Parts", Variant(8)},              {"Marker", Variant("ab")},        {"Ratio", Variant("x")},
      {"Caption", VarArrayOf({"a"})},     {"Font", Variant(1)},             {"OnClick", Variant(1)},
      {"ImeName", Variant("")},           {"Font.Nothing", Variant(1)},
  };
  for (const Case& c : refused) EXPECT_FALSE(SetPropValue(&sample, c.Name, c.Value)) << c.Name;
  EXPECT_FALSE(SetPropValue(nullptr, "Width", Variant(1)));
  // The class name registered for Buddy is checked, so an object of another class is refused.
  EXPECT_FALSE(SetObjectProp(&sample, "Buddy", &font));  // a font is no TSample
  // The typed setters check the property kind too: a string setter on an integer property, an
  // ordinal setter on a string, and an unknown name for a Boolean are each refused.
  EXPECT_FALSE(SetStrProp(&sample, "Width", "1"));
  EXPECT_FALSE(SetOrdProp(&sample, "Caption", 1));
  EXPECT_FALSE(SetEnumProp(&sample, "Enabled", "Maybe"));

  EXPECT_EQ(sample.Width(), 5);
  EXPECT_EQ(sample.Caption(), "keep");
  EXPECT_EQ(sample.Shade(), shLight);
  EXPECT_TRUE(sample.Parts().Empty());
  EXPECT_EQ(sample.Buddy(), &buddy);
  // Getters of what is not there answer empty, 0 or nothing.
  EXPECT_TRUE(GetPropValue(&sample, "ImeName").IsEmpty());
  EXPECT_EQ(GetOrdProp(&sample, "ImeName"), 0);
  EXPECT_EQ(GetStrProp(nullptr, "Caption"), "");
  EXPECT_EQ(GetObjectProp(&sample, "Caption"), nullptr);
  EXPECT_FALSE(GetMethodProp(&sample, "OnMissing").Assigned());
}

// Handlers that record which of them ran, in order.
struct THandlers {
  std::vector<std::string> Log;
  void Click(TObject*) { Log.push_back("click"); }
  void Other(TObject*) { Log.push_back("other"); }
  // Setting caFree lets the test see that a handler called by name wrote back through its
  // reference argument.
  void Close(TObject*, TCloseAction& action) {
    Log.push_back("close");
    action = TCloseAction::caFree;
  }
};

// What a controller does: save the form's handler, install its own that
// calls the saved one first, and later put the saved one back.
struct TChainer {
  // Saved holds the handler that was installed before the chainer's own; Chained calls it first,
  // so the original behavior runs ahead of the added one.
  TNotifyEvent Saved;
  std::vector<std::string>* Log;
  void Chained(TObject* sender) {
    // The check skips the call when nothing was saved.
    if (Saved) Saved(sender);
    Log->push_back("chained");
  }
};

TEST(UiEvents, SavedChainedAndRestoredHandlersKeepTheirIdentity) {
  TSample sample(nullptr);
  THandlers handlers;
  TNotifyEvent original = MakeEvent<&THandlers::Click>(&handlers);
  ASSERT_TRUE(SetEventProp(&sample, "OnClick", original));

  // Reading uses a lowercase name; the event returned must compare equal to the original, meaning
  // the same code and the same object.
  TChainer chainer{GetEventProp<TNotifyEvent>(&sample, "onclick"), &handlers.Log};
  EXPECT_EQ(chainer.Saved, original);
  // The untyped TMethod copy is what SetMethodProp later uses to put the handler back.
  TMethod savedMethod = GetMethodProp(&sample, "OnClick");
  ASSERT_TRUE(SetEventProp(&sample, "OnClick", MakeEvent<&TChainer::Chained>(&chainer)));
  // Calling the field directly runs Chained, which calls the saved Click first, so the log shows
  // "click" and then "chained".
  sample.OnClick(&sample);
  EXPECT_EQ(handlers.Log, (std::vector<std::string>{"click", "chained"}));

  // Restoring puts back exactly the saved code and object.
  ASSERT_TRUE(SetMethodProp(&sample, "OnClick", savedMethod));
  EXPECT_EQ(sample.OnClick, original);
  // Equality needs both parts to match: another method on the same object differs, and the same
  // method on another object differs.
  EXPECT_NE(sample.OnClick, MakeEvent<&THandlers::Other>(&handlers));
  THandlers elsewhere;
  EXPECT_NE(sample.OnClick, MakeEvent<&THandlers::Click>(&elsewhere));

  // Clearing by name and a handler of another event type.
  ASSERT_TRUE(SetMethodProp(&sample, "OnClick", TMethod()));
  EXPECT_FALSE(sample.OnClick.Assigned());
  // A handler of another event type is refused, and the field stays unassigned.
  EXPECT_FALSE(SetEventProp(&sample, "OnClick", TCloseEvent(MakeEvent<&THandlers::Close>(&handlers))));
  EXPECT_FALSE(sample.OnClick.Assigned());
  // OnClose has not been set yet, so its code pointer is null.
  EXPECT_TRUE(GetEventProp<TNotifyEvent>(&sample, "OnClose").Code() == nullptr);

  ASSERT_TRUE(SetEventProp(&sample, "OnClose", MakeEvent<&THandlers::Close>(&handlers)));
  TCloseAction action = TCloseAction::caHide;
  // Calling the event read by name passes the action by reference, so the handler's write is
  // visible here.
  GetEventProp<TCloseEvent>(&sample, "OnClose")(&sample, action);
  EXPECT_EQ(action, TCloseAction::caFree);
}

// The expected numbers match a 96-pixels-per-inch conversion: a height of -13 gives 13×72/96 =
// 9.75, which rounds to size 10, and size 9 gives 9×96/72 = 12, so the height is -12.
TEST(UiProperties, FontSizeFollowsPixelHeightAndEveryChangeIsAnnounced) {
  TFont font;
  int changes = 0;
  font.FChangeHook = [&] { ++changes; };
  font.SetHeight(-13);
  EXPECT_EQ(font.Size(), 10);
  font.SetSize(9);
  EXPECT_EQ(font.Height(), -12);
  // Charsets 134 and 136 select code pages 936 and 950, and charset 0 falls back to CP_ACP.
  font.SetCharset(134);
  EXPECT_EQ(font.CodePage(), 936u);
  font.SetCharset(136);
  EXPECT_EQ(font.CodePage(), 950u);
  font.SetCharset(0);
  EXPECT_EQ(font.CodePage(), static_cast<unsigned>(CP_ACP));
  font.SetCharset(0);  // no change, no announcement
  // Five announcements: one each for SetHeight, SetSize and the first three SetCharset calls; the
  // repeated 0 changes nothing and fires no hook.
  EXPECT_EQ(changes, 5);
}

}  // namespace
