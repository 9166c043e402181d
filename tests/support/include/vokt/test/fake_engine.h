// For unit tests: no module, no runtime, its calls and references read directly, which the scripted engine cannot give.
// An in-process engine for the unit tests: it answers from fields the test
// sets and records each call as it crossed.
#ifndef VOKT_TESTS_SUPPORT_FAKE_ENGINE_H
#define VOKT_TESTS_SUPPORT_FAKE_ENGINE_H

#include <optional>
#include <string>
#include <vector>

#include <vokt/speech_engine.h>

namespace vokt::test {

// Stands in for a COM speech engine: a test fills in the public result fields, passes the object
// to the code it exercises, then inspects the list of calls and the reference count. A recorded
// call keeps its string arguments apart from their null flags, so a null BSTR and an empty one can
// be told apart. Nothing here resets the object between calls.
struct RecordedCall {
    std::string operation;
    std::optional<double> recordTime;
    std::optional<std::u16string> first;  // null string: nullopt
    std::optional<std::u16string> second;
    bool firstWasNull = false;
    bool secondWasNull = false;
};

class FakeEngine final : public ISpeechEngine, public ISupportErrorInfo {
public:
    // What the next call does.
    HRESULT hresult = S_OK;
    std::optional<double> score;
    std::optional<std::u16string> sentence;     // nullopt: nothing stored
    std::optional<std::u16string> description;  // set as error information
    bool supportsErrorInfo = true;
    bool hasSupportErrorInfo = true;

    std::vector<RecordedCall> calls;
    // Starts at 1 for the holder that made the object. Release never deletes, so the object
    // outlives a count of zero, and a release too many shows as -1 here. The count is a plain
    // long, so references must be taken and dropped on one thread.
    long references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RecordAndAssess(double recordTime, BSTR sentence, double* score) override;
    HRESULT STDMETHODCALLTYPE RecordAndRecog(double recordTime, BSTR list, BSTR* sentence) override;
    HRESULT STDMETHODCALLTYPE Assess(BSTR wav, BSTR sentence, double* score) override;
    HRESULT STDMETHODCALLTYPE Recog(BSTR wav, BSTR list, BSTR* sentence) override;
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    void record(const char* operation, std::optional<double> recordTime, BSTR first, BSTR second);
    HRESULT answer(double* score);
    HRESULT answer(BSTR* sentence);
    void leaveErrorInfo();
};

}  // namespace vokt::test

#endif
