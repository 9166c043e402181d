// The identifiers must be the platform's, byte for byte: a server compares
// against them to answer QueryInterface.
#include <comrt/com.h>

#include <gtest/gtest.h>

#include <comrt/test/support.h>

#include "guid.h"

namespace {

TEST(Iids, MatchTheirRegisteredValues) {
    const struct {
        const IID& iid;
        const char* text;
    } cases[] = {
        {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {IID_IDispatch, "{00020400-0000-0000-C000-000000000046}"},
        {IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
        {IID_IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}"},
        {IID_ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}"},
        {IID_ISupportErrorInfo, "{DF0B3D60-548F-101B-8E65-08002B2BD119}"},
        {GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(comrt::parseGuid(c.text), c.iid);
    }
}

}  // namespace
