// The job tests' main across processes: every application the recording server starts reaches the
// jobs as Office's objects do, through another process: a relay in a dllhost.exe surrogate of its
// own ("Pelmatic.TestRelay.Local") that passes each call back to the recording server's object here.
// A call goes job -> surrogate -> this process and back, marshalled both ways (arguments, by-reference
// write-back, EXCEPINFO, returned objects, reference counts). The tests themselves are unchanged.

#include "office/ComDispatch.h"
#include "support/ComServer.h"
#include "support/RecordingServer.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using pelmatic::office::ComDispatch;
using pelmatic::office::Dispatch;

constexpr DISPID Wrap = 14;
constexpr DISPID Process = 11;
constexpr DISPID EndProcess = 13;

/// Registers the test server beside this program (the relays' class among its classes).
bool RegisterTestServer()
{
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dll(exe);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"pelmatic_test_server.dll";
    HMODULE module = ::LoadLibraryW(dll.c_str());
    if (!module)
        return false;
    auto reg = reinterpret_cast<HRESULT(__stdcall*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
    return reg && reg() == S_OK;
}

/// Calls `id` of `object` with one argument; returns the result's object, or null.
IDispatch* CallWithObject(IDispatch* object, DISPID id, IDispatch* argument)
{
    VARIANT arg;
    ::VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = argument;
    DISPPARAMS params{&arg, nullptr, argument ? 1u : 0u, 0};
    VARIANT result;
    ::VariantInit(&result);
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                      nullptr);
    if (FAILED(hr) || result.vt != VT_DISPATCH) {
        ::VariantClear(&result);
        return nullptr;
    }
    return result.pdispVal;
}

} // namespace

int main(int argc, char** argv)
{
    const pelmatic::office::ComApartment apartment;
    if (!apartment.ready() || !RegisterTestServer()) {
        std::fprintf(stderr, "COM or the test server is not available\n");
        return 1;
    }
    CLSID clsid;
    IDispatch* relays = nullptr;
    if (FAILED(::CLSIDFromProgID(L"Pelmatic.TestRelay.Local", &clsid)) ||
        FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&relays)))) {
        std::fprintf(stderr, "the relays' surrogate did not start\n");
        return 1;
    }
    // The relays must live in the surrogate, or nothing here crosses a process boundary.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT pid;
    ::VariantInit(&pid);
    if (FAILED(relays->Invoke(Process, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &pid, nullptr,
                              nullptr)) ||
        pid.vt != VT_I4 || static_cast<DWORD>(pid.lVal) == ::GetCurrentProcessId()) {
        std::fprintf(stderr, "the relays are not in another process\n");
        return 1;
    }
    std::printf("relays in process %ld, the jobs and the recording server in %lu\n", static_cast<long>(pid.lVal),
                ::GetCurrentProcessId());
    pelmatic::testsupport::RecordingServer::ServeApplicationsThrough(
        [relays](std::shared_ptr<Dispatch> application) -> std::shared_ptr<Dispatch> {
            IDispatch* served = pelmatic::testsupport::ServeAsCom(std::move(application));
            IDispatch* relay = CallWithObject(relays, Wrap, served);
            served->Release();
            if (!relay)
                return nullptr;
            auto client = std::make_shared<ComDispatch>(relay);
            relay->Release();
            return client;
        });
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The surrogate holds this program's output pipes while it lives: it is ended before the program.
    pelmatic::testsupport::RecordingServer::ServeApplicationsThrough(nullptr);
    CallWithObject(relays, EndProcess, nullptr);
    relays->Release();
    return result;
}
