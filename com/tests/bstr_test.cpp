#include <vokt/bstr.h>

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace vokt {
namespace {

TEST(UniqueBstr, FreesExactlyOnceAcrossMovesAndHandOver) {
    UniqueBstr a(SysAllocString(u"one"));
    UniqueBstr b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.view(), u"one");

    *b.put() = SysAllocString(u"two");  // put() frees "one" first
    EXPECT_EQ(b.view(), u"two");

    b = UniqueBstr(SysAllocString(u"three"));
    BSTR handed = b.detach();
    EXPECT_EQ(b.get(), nullptr);
    UniqueBstr c(handed);
    EXPECT_EQ(c.view(), u"three");
    c.reset(c.get());  // resetting to what is held keeps it
    EXPECT_EQ(c.view(), u"three");
    EXPECT_EQ(UniqueBstr().view(), u"");
    EXPECT_EQ(UniqueBstr().length(), 0u);
}

TEST(MakeBstr, HoldsExactlyTheTextEmbeddedNulsIncluded) {
    const std::u16string cases[] = {u"", u"Hello world", std::u16string(u"a\0b", 3), u"\xD83C\xDFA4 mic"};
    for (const auto& text : cases) {
        const UniqueBstr made = makeBstr(text);
        ASSERT_TRUE(made) << "empty text is an empty string, never a null one";
        EXPECT_EQ(made.view(), text);
        EXPECT_EQ(made.length(), text.size());
        EXPECT_EQ(made.get()[text.size()], u'\0') << "terminated, so it also reads as a C string";
        EXPECT_EQ(makeBstrNothrow(text).view(), text);
        EXPECT_EQ(bstrView(made.get()), text);
    }
    EXPECT_EQ(bstrView(nullptr), u"");
}

// A length whose byte count does not fit the 32-bit prefix is refused, not
// wrapped; the view is never dereferenced, only its size is looked at.
TEST(MakeBstr, TooLongTextIsAFailureOfEachKind) {
    const std::u16string_view tooLong(u"x", 0x80000000u);
    EXPECT_FALSE(makeBstrNothrow(tooLong));
    EXPECT_THROW(makeBstr(tooLong), std::bad_alloc);
}

}  // namespace
}  // namespace vokt
