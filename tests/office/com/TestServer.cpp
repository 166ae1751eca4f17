// An automation server of our own for the COM backend's tests: "Pelmatic.TestServer" in process and
// "Pelmatic.TestServer.Local" in another process through the system's dllhost.exe surrogate. No type
// library; members have fixed identifiers as Office's do, and answer with what reached them, raw.
// "Pelmatic.TestRelay.Local", in a surrogate of its own, hands out relays: objects in the surrogate
// that pass every call on to an object of the caller's, so that a caller's objects are reached the
// way Office's are, across a process boundary.

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// {3C5E7A10-8F24-4B6D-A1C9-2E7B5D0F4A01} in process, {...A02} through the surrogate.
const CLSID CLSID_InProcess = {0x3c5e7a10, 0x8f24, 0x4b6d, {0xa1, 0xc9, 0x2e, 0x7b, 0x5d, 0x0f, 0x4a, 0x01}};
const CLSID CLSID_Local = {0x3c5e7a10, 0x8f24, 0x4b6d, {0xa1, 0xc9, 0x2e, 0x7b, 0x5d, 0x0f, 0x4a, 0x02}};
// {...A04}: the relays' class, with an application id (and so a surrogate process) of its own.
const CLSID CLSID_Relay = {0x3c5e7a10, 0x8f24, 0x4b6d, {0xa1, 0xc9, 0x2e, 0x7b, 0x5d, 0x0f, 0x4a, 0x04}};
// {...A06}: the busy server's class, in a surrogate of its own (its refusals reach no other test).
const CLSID CLSID_Busy = {0x3c5e7a10, 0x8f24, 0x4b6d, {0xa1, 0xc9, 0x2e, 0x7b, 0x5d, 0x0f, 0x4a, 0x06}};
// The interface that gives a relay's target back when a relay is passed as an argument.
const IID IID_Relay = {0x3c5e7a10, 0x8f24, 0x4b6d, {0xa1, 0xc9, 0x2e, 0x7b, 0x5d, 0x0f, 0x4a, 0x05}};
// The interface that tells our objects from others (IdOf).
const IID IID_TestObject = {0x3c5e7a10, 0x8f24, 0x4b6d, {0xa1, 0xc9, 0x2e, 0x7b, 0x5d, 0x0f, 0x4a, 0x03}};

HMODULE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
std::atomic<long> g_nextId{1};

enum Member : DISPID {
    Describe = 1, // method: the arguments as they came, rgvarg order
    Twice = 2,    // method (one by reference): I4 doubled, BSTR repeated, BOOL negated
    Child = 3,    // get: a new object
    Id = 4,       // get: this object's number
    IdOf = 5,     // method (object): its number, -1 for a foreign object
    Fail = 6,     // method (code, description[, deferred]): DISP_E_EXCEPTION with EXCEPINFO
    Value = 7,    // get / put (PROPERTYPUT only)
    Link = 8,     // get / put of an object by reference only (PROPERTYPUTREF)
    Busy = 9,     // method: RPC_E_CALL_REJECTED
    Kind = 10,    // method (selector): a result of another kind
    Process = 11, // get: the process id
    Live = 12,    // get: objects alive in this server
    EndProcess = 13, // method: ends the surrogate process shortly after answering (only there)
    Wrap = 14,    // method (object): a relay in this process to that object
    RefuseFor = 15, // method (ms, answer): for ms from now, calls to this object get the message
                    // filter's answer (1 SERVERCALL_REJECTED, 2 SERVERCALL_RETRYLATER), as a busy Office's
};

/// The message filter of the surrogate's apartment: while a refusal lasts, calls to the object that
/// asked for it are answered as a busy Office answers them; every other call is handled.
class RefusingFilter final : public IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) override
    {
        if (info && info->pUnk == refused && ::GetTickCount() < until)
            return answer;
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

    IUnknown* refused = nullptr;
    DWORD until = 0;
    DWORD answer = SERVERCALL_ISHANDLED;
    bool registered = false;
};
thread_local RefusingFilter t_filter;

struct Name {
    const wchar_t* name;
    DISPID id;
};
// Besides its own members, the server answers two of Excel's Range names, one of them deliberately wrong.
const Name Names[] = {{L"Describe", Describe}, {L"Twice", Twice}, {L"Child", Child}, {L"Id", Id},
                      {L"IdOf", IdOf},         {L"Fail", Fail},   {L"Value", Value}, {L"Link", Link},
                      {L"Busy", Busy},         {L"Kind", Kind},   {L"Process", Process}, {L"Live", Live},
                      {L"EndProcess", EndProcess}, {L"Item", 0xAA}, {L"Value", 0x07}};

std::wstring Describe1(const VARIANT& v)
{
    wchar_t text[64];
    switch (v.vt) {
    case VT_EMPTY:
        return L"EMPTY";
    case VT_I4:
        std::swprintf(text, 64, L"I4 %ld", static_cast<long>(v.lVal));
        return text;
    case VT_UI4:
        std::swprintf(text, 64, L"UI4 %lu", static_cast<unsigned long>(v.ulVal));
        return text;
    case VT_R4:
        std::swprintf(text, 64, L"R4 %g", static_cast<double>(v.fltVal));
        return text;
    case VT_R8:
        std::swprintf(text, 64, L"R8 %.17g", v.dblVal);
        return text;
    case VT_DATE:
        std::swprintf(text, 64, L"DATE %g", v.date);
        return text;
    case VT_BOOL:
        std::swprintf(text, 64, L"BOOL %d", static_cast<int>(v.boolVal));
        return text;
    case VT_ERROR:
        std::swprintf(text, 64, L"ERROR 0x%08lX", static_cast<unsigned long>(v.scode));
        return text;
    case VT_BSTR:
        std::swprintf(text, 64, L"BSTR %u:", ::SysStringLen(v.bstrVal));
        return text + std::wstring(v.bstrVal ? v.bstrVal : L"", ::SysStringLen(v.bstrVal));
    case VT_DISPATCH:
        return v.pdispVal ? L"DISPATCH" : L"DISPATCH null";
    case VT_BYREF | VT_VARIANT:
        return L"BYREF " + Describe1(*v.pvarVal);
    default:
        std::swprintf(text, 64, L"vt 0x%04X", static_cast<unsigned>(v.vt));
        return text;
    }
}

/// IUnknown of the server's objects: IDispatch and the class's own interface `Own`, counted references.
template <typename Derived, const IID& Own>
class Counted : public IDispatch {
public:
    virtual ~Counted() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Own) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long refs = --m_refs;
        if (refs == 0)
            delete static_cast<Derived*>(this);
        return static_cast<ULONG>(refs);
    }

private:
    std::atomic<long> m_refs{1};
};

/// Passes every call on to its target (an object of another process, reached through its proxy): an
/// argument that is itself a relay goes as its target, so that the target's process sees its own
/// object again; a returned object comes back as a relay to it. By-reference arguments and EXCEPINFO
/// travel as they are.
class Relay final : public Counted<Relay, IID_Relay> {
public:
    explicit Relay(IDispatch* target) : m_target(target)
    {
        m_target->AddRef();
        ++g_objects;
    }
    ~Relay()
    {
        m_target->Release();
        --g_objects;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return m_target->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override
    {
        return m_target->GetTypeInfo(index, lcid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        return m_target->GetIDsOfNames(iid, names, count, lcid, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO* info, UINT* argError) override
    {
        // Relays among the arguments stand for their targets for the time of the call.
        struct Swapped {
            IDispatch** slot;
            IDispatch* relay;
        };
        Swapped swapped[16];
        UINT count = 0;
        for (UINT i = 0; i < p->cArgs && count < 16; ++i) {
            VARIANT& v = p->rgvarg[i];
            IDispatch** slot = v.vt == VT_DISPATCH ? &v.pdispVal
                               : v.vt == (VT_BYREF | VT_DISPATCH) ? v.ppdispVal
                                                                  : nullptr;
            Relay* relay = nullptr;
            if (slot && *slot && SUCCEEDED((*slot)->QueryInterface(IID_Relay, reinterpret_cast<void**>(&relay)))) {
                swapped[count++] = {slot, *slot};
                *slot = relay->m_target;
                relay->Release();
            }
        }
        const HRESULT hr = m_target->Invoke(id, iid, lcid, flags, p, result, info, argError);
        for (UINT i = 0; i < count; ++i)
            *swapped[i].slot = swapped[i].relay;
        if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal) {
            IDispatch* returned = result->pdispVal;
            result->pdispVal = new Relay(returned);
            returned->Release();
        }
        return hr;
    }

private:
    IDispatch* m_target;
};

HRESULT DeferredFillIn(EXCEPINFO* info)
{
    info->bstrDescription = ::SysAllocString(L"Описание, заполненное позже");
    info->pfnDeferredFillIn = nullptr;
    return S_OK;
}

class Object final : public Counted<Object, IID_TestObject> {
public:
    Object() : m_id(g_nextId++) { ++g_objects; ::VariantInit(&m_value); ::VariantInit(&m_link); }
    ~Object()
    {
        ::VariantClear(&m_value);
        ::VariantClear(&m_link);
        --g_objects;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            // The last entry of a name wins, so "Value" answers Excel's deliberately wrong 0x07.
            for (const auto& n : Names)
                if (::lstrcmpiW(n.name, names[i]) == 0)
                    ids[i] = n.id;
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                                     EXCEPINFO* info, UINT* argError) override
    {
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (put && (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || p->cArgs != 1))
            return DISP_E_PARAMNOTFOUND;
        if (result)
            ::VariantInit(result);
        switch (id) {
        case Describe:
        case 0x1BC: { // Word's Find.Execute: described as it came
            std::wstring text = flags == DISPATCH_METHOD ? L"method" : L"flags " + std::to_wstring(flags);
            for (UINT i = 0; i < p->cArgs; ++i)
                text += L" | " + Describe1(p->rgvarg[i]);
            return Text(result, text);
        }
        case Twice: {
            if (p->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            if (p->rgvarg[0].vt != (VT_BYREF | VT_VARIANT)) {
                if (argError)
                    *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            VARIANT& v = *p->rgvarg[0].pvarVal;
            if (v.vt == VT_I4) {
                v.lVal *= 2;
            } else if (v.vt == VT_BOOL) {
                v.boolVal = v.boolVal ? VARIANT_FALSE : VARIANT_TRUE;
            } else if (v.vt == VT_BSTR) {
                std::wstring twice(v.bstrVal, ::SysStringLen(v.bstrVal));
                twice += twice;
                ::VariantClear(&v);
                v.vt = VT_BSTR;
                v.bstrVal = ::SysAllocStringLen(twice.data(), static_cast<UINT>(twice.size()));
            } else {
                if (argError)
                    *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            return S_OK;
        }
        case Child:
            if (!result)
                return E_POINTER;
            result->vt = VT_DISPATCH;
            result->pdispVal = new Object();
            return S_OK;
        case Id:
            return Number(result, m_id);
        case IdOf: {
            if (p->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            const VARIANT& v = p->rgvarg[0];
            if (v.vt != VT_DISPATCH) {
                if (argError)
                    *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            Object* ours = nullptr;
            if (v.pdispVal && SUCCEEDED(v.pdispVal->QueryInterface(IID_TestObject, reinterpret_cast<void**>(&ours)))) {
                const long other = ours->m_id;
                ours->Release();
                return Number(result, other);
            }
            return Number(result, -1);
        }
        case Fail: {
            if (p->cArgs < 2 || p->rgvarg[p->cArgs - 1].vt != VT_I4 || p->rgvarg[p->cArgs - 2].vt != VT_BSTR)
                return DISP_E_TYPEMISMATCH;
            if (!info)
                return DISP_E_EXCEPTION;
            *info = EXCEPINFO{};
            info->scode = p->rgvarg[p->cArgs - 1].lVal;
            info->bstrSource = ::SysAllocString(L"Pelmatic.TestServer");
            if (p->cArgs >= 3 && p->rgvarg[0].vt == VT_BOOL && p->rgvarg[0].boolVal)
                info->pfnDeferredFillIn = DeferredFillIn;
            else
                info->bstrDescription = ::SysAllocString(p->rgvarg[p->cArgs - 2].bstrVal);
            return DISP_E_EXCEPTION;
        }
        case Value:
        case Link: {
            VARIANT& slot = id == Value ? m_value : m_link;
            if (put) {
                // Value takes PROPERTYPUT only; Link takes objects by reference only (PROPERTYPUTREF).
                const bool byRef = (flags & DISPATCH_PROPERTYPUTREF) != 0;
                if (id == Value ? byRef : (!byRef || p->rgvarg[0].vt != VT_DISPATCH))
                    return DISP_E_MEMBERNOTFOUND;
                return ::VariantCopy(&slot, &p->rgvarg[0]);
            }
            return result ? ::VariantCopy(result, &slot) : S_OK;
        }
        case Busy:
            return RPC_E_CALL_REJECTED;
        case Kind: {
            if (p->cArgs != 1 || p->rgvarg[0].vt != VT_I4 || !result)
                return DISP_E_TYPEMISMATCH;
            switch (p->rgvarg[0].lVal) {
            case 0:
                return S_OK; // VT_EMPTY
            case 1:
                result->vt = VT_I2;
                result->iVal = -7;
                return S_OK;
            case 2:
                result->vt = VT_CY;
                result->cyVal.int64 = 12345; // 1.2345
                return S_OK;
            case 3:
                result->vt = VT_NULL;
                return S_OK;
            case 4:
                result->vt = VT_BOOL;
                result->boolVal = VARIANT_TRUE;
                return S_OK;
            case 5:
                result->vt = VT_DISPATCH;
                result->pdispVal = nullptr;
                return S_OK;
            case 6:
                result->vt = VT_UNKNOWN;
                result->punkVal = static_cast<IDispatch*>(new Object());
                return S_OK;
            case 7:
                result->vt = VT_ARRAY | VT_VARIANT;
                result->parray = ::SafeArrayCreateVector(VT_VARIANT, 0, 2);
                return S_OK;
            case 8:
                result->vt = VT_UI1;
                result->bVal = 200;
                return S_OK;
            case 9:
                result->vt = VT_R4;
                result->fltVal = 0.1f;
                return S_OK;
            default:
                return DISP_E_BADINDEX;
            }
        }
        case Process:
            return Number(result, static_cast<long>(::GetCurrentProcessId()));
        case Live:
            return Number(result, g_objects.load());
        case RefuseFor: {
            if (p->cArgs != 2 || p->rgvarg[1].vt != VT_I4 || p->rgvarg[0].vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
            if (!t_filter.registered) {
                IMessageFilter* previous = nullptr;
                if (FAILED(::CoRegisterMessageFilter(&t_filter, &previous)))
                    return E_FAIL;
                t_filter.registered = true;
            }
            IUnknown* self = nullptr;
            QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
            t_filter.refused = self; // compared only, never called
            self->Release();
            t_filter.answer = static_cast<DWORD>(p->rgvarg[0].lVal);
            t_filter.until = ::GetTickCount() + static_cast<DWORD>(p->rgvarg[1].lVal);
            return S_OK;
        }
        case Wrap: {
            if (p->cArgs != 1 || p->rgvarg[0].vt != VT_DISPATCH || !p->rgvarg[0].pdispVal || !result)
                return DISP_E_TYPEMISMATCH;
            result->vt = VT_DISPATCH;
            result->pdispVal = new Relay(p->rgvarg[0].pdispVal);
            return S_OK;
        }
        case EndProcess: {
            wchar_t exe[MAX_PATH];
            ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
            std::wstring name(exe);
            if (name.size() < 11 || ::lstrcmpiW(name.c_str() + name.size() - 11, L"dllhost.exe") != 0)
                return E_ACCESSDENIED;
            ::CreateThread(nullptr, 0, [](void*) -> DWORD { ::Sleep(300); ::ExitProcess(0); }, nullptr, 0, nullptr);
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    static HRESULT Text(VARIANT* result, const std::wstring& text)
    {
        if (result) {
            result->vt = VT_BSTR;
            result->bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
        return S_OK;
    }
    static HRESULT Number(VARIANT* result, long n)
    {
        if (result) {
            result->vt = VT_I4;
            result->lVal = n;
        }
        return S_OK;
    }

    long m_id;
    VARIANT m_value;
    VARIANT m_link;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new Object();
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

Factory g_factory;

bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY k = nullptr;
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG r = ::RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

std::wstring Guid(const GUID& g)
{
    wchar_t text[40];
    ::StringFromGUID2(g, text, 40);
    return text;
}

/// The classes the server registers, by programmatic identifier.
const std::pair<CLSID, const wchar_t*> Classes[] = {{CLSID_InProcess, L"Pelmatic.TestServer"},
                                                    {CLSID_Local, L"Pelmatic.TestServer.Local"},
                                                    {CLSID_Relay, L"Pelmatic.TestRelay.Local"},
                                                    {CLSID_Busy, L"Pelmatic.TestServer.Busy"}};

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = module;
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (clsid != CLSID_InProcess && clsid != CLSID_Local && clsid != CLSID_Relay && clsid != CLSID_Busy)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

// Registers both classes for the current user and, since Wine looks classes up there, the machine.
extern "C" HRESULT __stdcall DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(g_module, path, MAX_PATH);
    wchar_t system[MAX_PATH];
    ::GetSystemDirectoryW(system, MAX_PATH);
    bool ok = true;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::wstring classes = L"Software\\Classes\\";
        for (const auto& [clsid, progId] : Classes) {
            const std::wstring id = Guid(clsid);
            ok = SetValue(root, classes + progId + L"\\CLSID", nullptr, id) && ok;
            ok = SetValue(root, classes + L"CLSID\\" + id, nullptr, progId) && ok;
            ok = SetValue(root, classes + L"CLSID\\" + id + L"\\ProgID", nullptr, progId) && ok;
            ok = SetValue(root, classes + L"CLSID\\" + id + L"\\InprocServer32", nullptr, path) && ok;
            ok = SetValue(root, classes + L"CLSID\\" + id + L"\\InprocServer32", L"ThreadingModel", L"Apartment") && ok;
            if (clsid != CLSID_InProcess) {
                // The 64-bit surrogate by name: an empty DllSurrogate starts the 32-bit one.
                ok = SetValue(root, classes + L"CLSID\\" + id, L"AppID", id) && ok;
                ok = SetValue(root, classes + L"AppID\\" + id, L"DllSurrogate",
                              std::wstring(system) + L"\\dllhost.exe") && ok;
            }
        }
    }
    return ok ? S_OK : E_ACCESSDENIED;
}

extern "C" HRESULT __stdcall DllUnregisterServer()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const auto& [clsid, progId] : Classes) {
            ::RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\") + progId).c_str());
            ::RegDeleteTreeW(root, (L"Software\\Classes\\CLSID\\" + Guid(clsid)).c_str());
            ::RegDeleteTreeW(root, (L"Software\\Classes\\AppID\\" + Guid(clsid)).c_str());
        }
    return S_OK;
}
