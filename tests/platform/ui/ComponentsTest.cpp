// Ownership, freeing order, names and free notifications of components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Classes.h"

namespace {

// Records its own destruction and the removals it is told about.
class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, const AnsiString& name, std::vector<std::string>* log)
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  ~TProbe() override { FLog->push_back("free " + Name()); }

  TComponent* FWatched = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FWatched) {
      FLog->push_back(Name() + " lost " + component->Name());
      FWatched = nullptr;
    }
  }
  void BeforeDestruction() override {
    TComponent::BeforeDestruction();
    FLog->push_back("destroying " + Name() + " with " + std::to_string(ComponentCount()) + " owned");
  }

 private:
  std::vector<std::string>* FLog;
};

TEST(UiComponents, OwnerFreesOwnedComponentsLastCreatedFirstAfterItsOwnStart) {
  std::vector<std::string> log;
  auto* owner = new TProbe(nullptr, "Owner", &log);
  new TProbe(owner, "First", &log);
  auto* second = new TProbe(owner, "Second", &log);
  new TProbe(second, "Inner", &log);
  new TProbe(owner, "Third", &log);
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1), second);
  EXPECT_EQ(second->ComponentIndex(), 1);

  owner->Free();
  // The owner's start of destruction (where a form's OnDestroy runs) still
  // sees everything it owns; its own destructor body runs next, then what it
  // owns goes, last created first, each with what it owns in turn.
  std::vector<std::string> expected = {
      "destroying Owner with 3 owned", "free Owner",
      "destroying Third with 0 owned", "free Third",
      "destroying Second with 1 owned", "free Second", "destroying Inner with 0 owned", "free Inner",
      "destroying First with 0 owned", "free First"};
  EXPECT_EQ(log, expected);
}

TEST(UiComponents, FindComponentIgnoresCaseAndNamesAreUniquePerOwner) {
  std::vector<std::string> log;
  TProbe owner(nullptr, "Owner", &log);
  auto* edit = new TProbe(&owner, "edMB001", &log);
  EXPECT_EQ(owner.FindComponent("EDmb001"), edit);
  EXPECT_EQ(owner.FindComponent("edMB002"), nullptr);
  EXPECT_EQ(owner.FindComponent(""), nullptr);

  auto* other = new TProbe(&owner, "", &log);
  EXPECT_THROW(other->SetName("EDMB001"), EComponentError);
  EXPECT_THROW(other->SetName("1abc"), EComponentError);
  EXPECT_THROW(other->SetName("has space"), EComponentError);
  EXPECT_EQ(other->Name(), "");
  other->SetName("cboMH002G_UDF");
  EXPECT_EQ(owner.FindComponent("cbomh002g_udf"), other);
  // A component of another owner may share the name.
  TProbe elsewhere(nullptr, "Elsewhere", &log);
  EXPECT_NO_THROW(new TProbe(&elsewhere, "edMB001", &log));
}

TEST(UiComponents, FreeNotificationTellsTheOtherSideAndSiblingsLearnOfRemovals) {
  std::vector<std::string> log;
  TProbe form(nullptr, "Form", &log);
  auto* label = new TProbe(&form, "Label1", &log);
  auto* edit = new TProbe(&form, "Edit1", &log);
  TProbe controller(nullptr, "Controller", &log);

  // A sibling is told through the owner without asking.
  label->FWatched = edit;
  // An outsider asks for a free notification.
  controller.FWatched = edit;
  edit->FreeNotification(&controller);

  edit->Free();
  EXPECT_EQ(label->FWatched, nullptr);
  EXPECT_EQ(controller.FWatched, nullptr);
  EXPECT_EQ(form.ComponentCount(), 1);

  // The link works both ways: the outsider going away is reported too, and a
  // removed notification is not.
  auto* watcher = new TProbe(&form, "Watcher", &log);
  auto* gone = new TProbe(nullptr, "Gone", &log);
  watcher->FWatched = gone;
  gone->FreeNotification(watcher);
  gone->RemoveFreeNotification(watcher);
  gone->Free();
  EXPECT_EQ(watcher->FWatched, gone);  // not told
  watcher->FWatched = nullptr;
}

TEST(UiComponents, InsertComponentMovesOwnershipAndRefusesDuplicates) {
  std::vector<std::string> log;
  TProbe a(nullptr, "A", &log);
  TProbe b(nullptr, "B", &log);
  auto* item = new TProbe(&a, "Item", &log);
  b.InsertComponent(item);
  EXPECT_EQ(item->Owner(), &b);
  EXPECT_EQ(a.ComponentCount(), 0);
  auto* clash = new TProbe(&a, "Item", &log);
  EXPECT_THROW(b.InsertComponent(clash), EComponentError);
  EXPECT_EQ(clash->Owner(), &a);
}

TEST(UiComponents, LoadingLastsUntilEndLoadingAndReachesOwnedComponents) {
  std::vector<std::string> log;
  TProbe owner(nullptr, "Owner", &log);
  owner.BeginLoading();
  auto* child = new TProbe(&owner, "Child", &log);
  EXPECT_TRUE(owner.Loading());
  EXPECT_TRUE(child->Loading());
  owner.EndLoading();
  EXPECT_FALSE(owner.Loading());
  EXPECT_FALSE(child->Loading());
}

TEST(UiStringLists, TextSplitsAtEveryLineBreakAndValuesReadNameValueLines) {
  TStringList list;
  int changes = 0;
  list.FChangeHook = [&] { ++changes; };
  list.SetText("a\r\nb\nc\rd");
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[3], "d");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n");
  list.SetText("USER_GROUP=QM\r\nPOWER_DATA=,Y,N");
  EXPECT_EQ(list.Values("power_data"), ",Y,N");
  EXPECT_EQ(list.Values("MISSING"), "");
  list.SetValue("USER_GROUP", "");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_THROW(list.Strings(5), EListError);
}

}  // namespace
