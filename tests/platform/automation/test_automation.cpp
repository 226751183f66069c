// Automation objects: late-bound calls by member name, by-reference
// arguments, and objects created by ProgID, in process and from a class
// library named in a class-registry file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/sys/Exceptions.h"

namespace {

// Builds a fresh dispatch object whose members share one heap counter through captured
// shared_ptrs, so Add, the Count getter and the Count setter all read and write the same value for
// as long as the object lives.
TAutoObject* NewCounter() {
  auto* object = new TDispatchObject;
  auto count = std::make_shared<int>(0);
  object->DefineMethod("Add", [count](TVariantArgs args) {
    // The argument check runs before the counter changes, so calling Add with no argument leaves
    // the count alone and raises the EOleError that the failure test expects.
    RequireArgs(args, 1, "Add");
    *count += args[0].AsInteger();
    return Variant(*count);
  });
  object->DefineProperty("Count", [count](TVariantArgs) { return Variant(*count); },
                         [count](TVariantArgs, const Variant& v) { *count = v.AsInteger(); });
  // Swap(a, b) exchanges its two by-reference arguments.
  object->DefineMethod("Swap", [](TVariantArgs args) {
    RequireArgs(args, 2, "Swap");
    // Deref reaches the caller's variable only for arguments passed with Variant::ByRef; by-value
    // arguments are swapped as local copies, so the caller sees nothing change.
    std::swap(args[0].Deref(), args[1].Deref());
    return Variant();
  });
  object->DefineMethod("Fail", [](TVariantArgs) -> Variant { throw EOleError("server refused"); });
  return object;
}

// Member names match regardless of case, so "add" and "COUNT" reach the members defined as "Add"
// and "Count", and a property can be read by Invoke as well as by Get. After Add(3) and then
// Add(4), the shared count is 7.
TEST(Automation, CallsByMemberNameIgnoringCase) {
  Variant counter(NewCounter());
  EXPECT_EQ(Variant(3), counter.Invoke("Add", 3));
  EXPECT_EQ(Variant(7), counter.Invoke("add", 4));
  EXPECT_EQ(Variant(7), counter.Get("COUNT"));
  counter.Set("Count", 100);
  EXPECT_EQ(Variant(100), counter.Invoke("Count"));
}

TEST(Automation, ByReferenceArgumentsComeBackChanged) {
  Variant counter(NewCounter());
  // Here a holds a string and b holds a two-element array, so after the by-reference swap a must
  // report an array and b must equal "left".
  Variant a("left"), b(VarArrayOf({1, 2}));
  counter.Invoke("Swap", Variant::ByRef(a), Variant::ByRef(b));
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(Variant("left"), b);
  // Passed by value, the caller's variables stay as they were.
  counter.Invoke("Swap", a, b);
  EXPECT_EQ(Variant("left"), b);
}

TEST(Automation, FailuresAreErrorsOfTheCall) {
  Variant counter(NewCounter());
  // Unknown members, too few arguments, writes to a method and exceptions thrown inside a member
  // all reach the caller as EOleError, while a failed argument conversion keeps its own
  // EVariantError.
  EXPECT_THROW(counter.Invoke("Nope"), EOleError);
  EXPECT_THROW(counter.Invoke("Add"), EOleError);        // missing argument
  EXPECT_THROW(counter.Set("Add", 1), EOleError);        // a method is not writable
  EXPECT_THROW(counter.Invoke("Add", "x"), EVariantError);
  // The text of the exception thrown by the member must reach the caller unchanged.
  try {
    counter.Invoke("Fail");
    ADD_FAILURE();
  } catch (const EOleError& e) {
    EXPECT_STREQ("server refused", e.what());
  }
}

// Each Variant holding the object adds one reference, and leaving the block releases both of them.
TEST(Automation, ReferencesAreCounted) {
  TAutoObject* raw = NewCounter();
  {
    Variant first(raw);
    EXPECT_EQ(1, raw->RefCount());
    Variant second = first;
    EXPECT_EQ(2, raw->RefCount());
    EXPECT_EQ(first, second);
  }
  // The object is gone; a fresh one starts again at one reference.
  Variant other(NewCounter());
  EXPECT_EQ(1, other.AsDispatch()->RefCount());
}

// ProgID lookup ignores case, so "test.COUNTER" finds the class registered as "Test.Counter".
// After Unregister the same name fails, and an unknown name reports "Invalid class string".
TEST(ClassRegistry, InProcessRegistration) {
  TClassRegistry::Instance().Register("Test.Counter", &NewCounter);
  Variant counter = CreateOleObject("test.COUNTER");
  EXPECT_EQ(Variant(2), counter.Invoke("Add", 2));
  TClassRegistry::Instance().Unregister("Test.Counter");
  EXPECT_THROW(CreateOleObject("Test.Counter"), EOleError);
  try {
    CreateOleObject("No.Such.Class");
    ADD_FAILURE();
  } catch (const EOleError& e) {
    EXPECT_STREQ("Invalid class string", e.what());
  }
}

// The file holds a comment, a line without '=', an entry naming a library that does not exist and
// an entry whose library does not serve that ProgID. LoadFile must still succeed, and the bad
// entries fail only when CreateOleObject asks for them.
TEST(ClassRegistry, ClassLibraryNamedInAFile) {
  std::string path = ::testing::TempDir() + "classes.conf";
  {
    std::ofstream out(path);
    out << "# test classes\n"
        << "Sample.Greeter = " << SAMPLE_CLASS_LIBRARY << "\n"
        << "garbage line without equals\n"
        << "Sample.Missing = /nonexistent/libnothing.so\n"
        << "Sample.Unserved = " << SAMPLE_CLASS_LIBRARY << "\n";
  }
  ASSERT_TRUE(TClassRegistry::Instance().LoadFile(path));
  Variant greeter = CreateOleObject("Sample.Greeter");
  EXPECT_EQ(Variant(u"Hello, Ada"), greeter.Invoke("Greet", "Ada"));
  Variant name("Ada");
  // Shout upper-cases its argument in place through Deref, so the caller's name becomes "ADA".
  greeter.Invoke("Shout", Variant::ByRef(name));
  EXPECT_EQ(Variant("ADA"), name);
  EXPECT_THROW(CreateOleObject("Sample.Missing"), EOleError);
  EXPECT_THROW(CreateOleObject("Sample.Unserved"), EOleError);
  // A file that does not exist makes LoadFile return false rather than throw.
  EXPECT_FALSE(TClassRegistry::Instance().LoadFile(path + ".absent"));
}

}  // namespace
