/*
 * Stores COM error objects with setErrorInfo and reads them back through the system's
 * GetErrorInfo, comparing description, source and GUID. The link between the two is the thread's
 * one error slot, so each set is followed by one takeErrorInfo, which empties it. An object left
 * behind would break the closing check that the slot is empty.
 */
#include <vokt/error_info.h>

#include <gtest/gtest.h>

#include <string>

#include <vokt/bstr.h>
#include <vokt/com_ptr.h>
#include <vokt/speech_engine.h>

namespace vokt {
namespace {

struct Taken {
    std::u16string description, source;
    GUID guid{};
};

Taken takeErrorInfo() {
    Taken taken;
    ComPtr<IErrorInfo> info;
    // Taking moves the object out of the slot. With nothing there the call gives S_FALSE and the
    // null check below returns an empty Taken.
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
    if (!info) return taken;
    UniqueBstr text;
    EXPECT_EQ(info->GetDescription(text.put()), S_OK);
    // Copied out here because text is used again for the source.
    taken.description = std::u16string(text.view());
    EXPECT_EQ(info->GetSource(text.put()), S_OK);
    taken.source = std::u16string(text.view());
    EXPECT_EQ(info->GetGUID(&taken.guid), S_OK);
    return taken;
}

TEST(SetErrorInfo, LeavesWhatItIsGivenAndNothingElse) {
    const struct {
        std::u16string description, source;
        const IID* iid;
        std::u16string expectedDescription;
    } cases[] = {
        {u"disk on fire", u"", nullptr, u"disk on fire"},
        {u"\u00E9chec", u"VOKT_COM.VOKT", &kSpeechEngineIid, u"\u00E9chec"},
        {u"", u"", nullptr, u""},
        {std::u16string(u"cut\0here", 8), u"", nullptr, u"cut"},  // the setters read C strings
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(setErrorInfo(c.description, c.source, c.iid));
        const Taken taken = takeErrorInfo();
        EXPECT_EQ(taken.description, c.expectedDescription);
        EXPECT_EQ(taken.source, c.source);
        // A null iid is expected to read back as GUID_NULL.
        EXPECT_TRUE(IsEqualGUID(taken.guid, c.iid ? *c.iid : GUID_NULL));
    }
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE) << "each object was taken once";
}

// The texts are copied: nothing of the caller's storage is kept.
TEST(SetErrorInfo, TextNeedsNoTerminatorAndIsCopied) {
    std::u16string buffer = u"first second";
    ASSERT_TRUE(setErrorInfo(std::u16string_view(buffer).substr(0, 5), std::u16string_view(buffer).substr(6)));
    // Overwrites the characters in place at the same length, so a kept view would now read "xxxxx"
    // instead of "first".
    buffer.assign(buffer.size(), u'x');
    const Taken taken = takeErrorInfo();
    EXPECT_EQ(taken.description, u"first");
    EXPECT_EQ(taken.source, u"second");
}

}  // namespace
}  // namespace vokt
