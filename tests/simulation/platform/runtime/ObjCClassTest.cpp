// The class runtime: classes by name, selectors by name, added and hooked methods.
#include <gtest/gtest.h>

#include "platform/runtime/NSObject.h"
#include "platform/runtime/ObjCClass.h"

namespace {

class TestView : public NSObject {
  PLATFORM_OBJC_CLASS(TestView)
 public:
  void layoutSubviews() { log.push_back("host layout"); }
  std::vector<std::string> log;
};

class TestButton : public TestView {
  PLATFORM_OBJC_CLASS(TestButton)
 public:
  void tapped(const platform::id& sender) { log.push_back(sender ? "tapped by sender" : "tapped"); }
};

}  // namespace

PLATFORM_OBJC_IMPLEMENT(TestView, NSObject, [](platform::ObjCClass& c) {
  c.addMethod("layoutSubviews", platform::methodOf(&TestView::layoutSubviews), "v@:");
})
PLATFORM_OBJC_IMPLEMENT(TestButton, TestView, [](platform::ObjCClass& c) {
  c.addMethod("tapped:", platform::methodOf(&TestButton::tapped), "v@:@");
})

namespace {

TEST(ObjCClassTest, ClassesAreFoundAndMadeByName) {
  platform::ObjCClass* cls = objc_getClass("TestButton");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls, &TestButton::class_());
  EXPECT_TRUE(cls->isSubclassOfClass(TestView::class_()));
  EXPECT_FALSE(TestView::class_().isSubclassOfClass(*cls));
  auto object = cls->createInstance();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->isKindOfClass(TestView::class_()));
  EXPECT_TRUE(object->isMemberOfClass(TestButton::class_()));
  EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
}

TEST(ObjCClassTest, SelectorsAreAnsweredThroughTheClassChain) {
  auto button = std::make_shared<TestButton>();
  EXPECT_TRUE(button->respondsToSelector("tapped:"));
  EXPECT_TRUE(button->respondsToSelector("layoutSubviews"));
  EXPECT_FALSE(button->respondsToSelector("tintColor"));
  EXPECT_TRUE(button->performSelector("tapped:", button));
  EXPECT_TRUE(button->performSelector("tapped:"));
  EXPECT_FALSE(button->performSelector("tintColor"));
  EXPECT_EQ(button->log, (std::vector<std::string>{"tapped by sender", "tapped"}));
}

TEST(ObjCClassTest, AddedMethodsDoNotReplaceAndHooksKeepTheOriginal) {
  auto& cls = TestView::class_();
  EXPECT_FALSE(class_addMethod(&cls, "layoutSubviews", {}, "v@:")) << "the class already has it";
  EXPECT_TRUE(class_addMethod(
      &cls, "extraPress:",
      [](NSObject& self, const platform::id&) {
        static_cast<TestView&>(self).log.push_back("extra");
      },
      "v@:@"));
  EXPECT_FALSE(class_addMethod(&cls, "extraPress:", {}, "v@:@")) << "added once";

  // Hook: the replacement runs the host's own implementation first, then its own step.
  auto original = std::make_shared<platform::IMP>();
  *original = cls.replaceMethod(
      "layoutSubviews",
      [original](NSObject& self, const platform::id& arg) {
        (*original)(self, arg);
        static_cast<TestView&>(self).log.push_back("hooked step");
      },
      "v@:");
  ASSERT_TRUE(*original);

  auto button = std::make_shared<TestButton>();  // inherits both
  button->performSelector("layoutSubviews");
  button->performSelector("extraPress:");
  EXPECT_EQ(button->log, (std::vector<std::string>{"host layout", "hooked step", "extra"}));
}

}  // namespace
