/*
 * Carries the program's automation calls to COM servers such as Word and Excel. Arguments are
 * turned into VARIANTs, passed to IDispatch::Invoke, and the result and by-reference arguments are
 * turned back; failures leave as AutomationError. A ComApartment has to exist on the thread before
 * objects are obtained there and has to outlive them, and each object answers only on the thread
 * that wrapped it. The apartment's retry limit is also kept per thread, so that the error text of
 * a rejected call can state it.
 */
#include "office/ComDispatch.h"

#include "platform/SystemMessage.h"
#include "office/MemberTable.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

namespace pelmatic::office {

namespace {

/// The retry limit of this thread's apartment, for the text of a rejected call.
thread_local unsigned t_retryLimitMs = ComApartment::DefaultRetryLimitMs;

} // namespace

// Measures first, then converts into a buffer of that size. The explicit length keeps embedded
// zeros and counts no terminator: the 4 bytes of "Да" give 2 units. Empty input returns early
// because the API treats a zero length as an error; a failed measurement gives an empty string.
std::wstring Utf16(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return wide;
}

namespace {

std::string Utf8(const wchar_t* wide, std::size_t units)
{
    if (units == 0)
        return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// The length comes from the BSTR itself, so zeros inside the text survive; a null BSTR is a valid
// empty string.
std::string Utf8(BSTR text) { return text ? Utf8(text, ::SysStringLen(text)) : std::string(); }

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

AutomationError TypeMismatch(const std::string& what)
{
    return AutomationError(DispTypeMismatch, {}, what);
}

} // namespace

// `out` must already be initialised, since an empty Variant leaves it untouched. Afterwards it
// owns its string or object reference, and the caller has to release it with VariantClear.
void VariantToCom(const Variant& in, VARIANT& out)
{
    switch (in.type()) {
    case VarType::Empty:
        break;
    case VarType::I4:
        out.vt = VT_I4;
        out.lVal = in.asI4();
        break;
    case VarType::UI4:
        out.vt = VT_UI4;
        out.ulVal = in.asUI4();
        break;
    case VarType::R4:
        out.vt = VT_R4;
        out.fltVal = in.asR4();
        break;
    case VarType::R8:
        out.vt = VT_R8;
        out.dblVal = in.asR8();
        break;
    case VarType::Date:
        out.vt = VT_DATE;
        out.date = in.asR8();
        break;
    case VarType::Error:
        out.vt = VT_ERROR;
        out.scode = in.asI4();
        break;
    case VarType::Bool:
        out.vt = VT_BOOL;
        out.boolVal = in.asBool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VarType::BStr: {
        const std::wstring wide = Utf16(in.asString());
        out.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!out.bstrVal)
            throw AutomationError(static_cast<std::int32_t>(E_OUTOFMEMORY), {}, "Недостаточно памяти для строки");
        // The type is set only once the string exists, so the throw above leaves `out` empty and
        // still fit to be cleared.
        out.vt = VT_BSTR;
        break;
    }
    case VarType::Dispatch: {
        const auto& object = in.asObject();
        IDispatch* com = nullptr;
        if (object) {
            // Only a ComDispatch has an IDispatch to hand over. A null object is allowed and goes
            // out as a null VT_DISPATCH.
            const auto* ours = dynamic_cast<const ComDispatch*>(object.get());
            if (!ours)
                throw TypeMismatch("Объект другого сервера автоматизации нельзя передать этому серверу");
            com = ours->object();
            // The VARIANT needs a reference of its own, because VariantClear will release one.
            com->AddRef();
        }
        out.vt = VT_DISPATCH;
        out.pdispVal = com;
        break;
    }
    // CallArguments unwraps one level of reference before it converts, so this case is reached
    // only by a reference inside a reference.
    case VarType::ByRef:
        throw TypeMismatch("Ссылка на ссылку не передаётся");
    }
}

// Copies what it needs and leaves `in` to its owner, who still has to clear it. References are
// followed first, so the switch below sees plain values only.
Variant VariantFromCom(const VARIANT& in)
{
    if (in.vt == (VT_BYREF | VT_VARIANT))
        return in.pvarVal ? VariantFromCom(*in.pvarVal) : Variant();
    if (in.vt & VT_BYREF) {
        // A by-reference result of a plain kind: read it through a copy of the value.
        VARIANT value;
        ::VariantInit(&value);
        if (FAILED(::VariantCopyInd(&value, const_cast<VARIANT*>(&in))))
            throw TypeMismatch("Значение по ссылке не читается");
        Variant result;
        try {
            result = VariantFromCom(value);
        } catch (...) {
            ::VariantClear(&value);
            throw;
        }
        ::VariantClear(&value);
        return result;
    }
    switch (in.vt) {
    case VT_EMPTY:
    // Null and empty become the same empty Variant; the caller cannot tell them apart afterwards.
    case VT_NULL:
        return Variant();
    // The narrower integers all fit in 32 signed bits, so they widen without loss: a VT_UI2 of
    // 65535 stays 65535.
    case VT_I1:
        return Variant::I4(in.cVal);
    case VT_UI1:
        return Variant::I4(in.bVal);
    case VT_I2:
        return Variant::I4(in.iVal);
    case VT_UI2:
        return Variant::I4(in.uiVal);
    case VT_I4:
        return Variant::I4(in.lVal);
    case VT_INT:
        return Variant::I4(in.intVal);
    case VT_UI4:
        return Variant::UI4(in.ulVal);
    case VT_UINT:
        return Variant::UI4(in.uintVal);
    case VT_R4:
        return Variant::R4(in.fltVal);
    case VT_R8:
        return Variant::R8(in.dblVal);
    case VT_DATE:
        return Variant::Date(in.date);
    case VT_CY:
    // Currency and decimal values become doubles, which can round a decimal with more digits than
    // a double holds.
    case VT_DECIMAL: {
        VARIANT number;
        ::VariantInit(&number);
        if (FAILED(::VariantChangeType(&number, const_cast<VARIANT*>(&in), 0, VT_R8)))
            throw TypeMismatch("Число не переводится в double");
        return Variant::R8(number.dblVal);
    }
    case VT_BSTR:
        return Variant::String(Utf8(in.bstrVal));
    case VT_BOOL:
        return Variant::Bool(in.boolVal != VARIANT_FALSE);
    case VT_ERROR:
        return Variant::Error(in.scode);
    case VT_DISPATCH:
        return Variant::Object(in.pdispVal ? std::make_shared<ComDispatch>(in.pdispVal) : nullptr);
    // An object given as plain IUnknown is usable only if it also offers IDispatch; otherwise the
    // result is a null object, not an error. The wrapper takes its own reference, so the one from
    // QueryInterface is released here.
    case VT_UNKNOWN: {
        IDispatch* object = nullptr;
        if (in.punkVal && SUCCEEDED(in.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)))) {
            auto result = std::make_shared<ComDispatch>(object);
            object->Release();
            return Variant::Object(std::move(result));
        }
        return Variant::Object(nullptr);
    }
    default:
        throw TypeMismatch("Значение типа " + Hex(in.vt) + " не поддерживается");
    }
}

namespace {

/// The VARIANTs of one call, cleared when it ends.
class CallArguments {
public:
    // Both vectors get their full size here and must not be resized later: by-reference slots in
    // m_values hold pointers to elements of m_refs.
    explicit CallArguments(std::span<Variant> args) : m_args(args), m_values(args.size()), m_refs(args.size())
    {
        for (auto& v : m_values)
            ::VariantInit(&v);
        for (auto& v : m_refs)
            ::VariantInit(&v);
        // IDispatch takes the arguments last first.
        for (std::size_t i = 0; i < args.size(); ++i) {
            // With three arguments, args[0] lands in m_values[2] and args[2] in m_values[0].
            // m_refs keeps the caller's order instead, which is why WriteBack can use one index
            // for both.
            VARIANT& slot = m_values[args.size() - 1 - i];
            if (args[i].type() == VarType::ByRef) {
                VariantToCom(args[i].deref(), m_refs[i]);
                slot.vt = VT_BYREF | VT_VARIANT;
                slot.pvarVal = &m_refs[i];
            } else {
                VariantToCom(args[i], slot);
            }
        }
    }
    ~CallArguments()
    {
        // A by-reference slot only points into m_refs, so its value is cleared once, by the second
        // loop.
        for (auto& v : m_values)
            if (v.vt != (VT_BYREF | VT_VARIANT))
                ::VariantClear(&v);
        for (auto& v : m_refs)
            ::VariantClear(&v);
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    VARIANT* data() { return m_values.empty() ? nullptr : m_values.data(); }
    UINT size() const { return static_cast<UINT>(m_values.size()); }
    /// True when the last argument (a put's value) is an object.
    bool lastIsObject() const { return !m_values.empty() && m_values.front().vt == VT_DISPATCH; }

    /// Copies the values the server left in the by-reference arguments back into the caller's Variants.
    void WriteBack()
    {
        for (std::size_t i = 0; i < m_args.size(); ++i)
            if (m_args[i].type() == VarType::ByRef)
                m_args[i].deref() = VariantFromCom(m_refs[i]);
    }

private:
    std::span<Variant> m_args;
    std::vector<VARIANT> m_values;
    std::vector<VARIANT> m_refs;
};

/// The AutomationError of a failed Invoke.
AutomationError InvokeError(HRESULT hr, EXCEPINFO& info, UINT argError, std::size_t argCount)
{
    // Only this code means that the server filled `info`. A server may postpone that work, so its
    // fill-in function has to run before any field is read.
    if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        // The full scode wins over the short wCode. A wCode of 1004 (0x3EC) with no scode becomes
        // 0x800403EC; with neither, the general exception code is used.
        std::int32_t code = info.scode != 0 ? info.scode
                            : info.wCode != 0 ? static_cast<std::int32_t>(0x80040000u + info.wCode)
                                              : DispException;
        // The texts are copied before the BSTRs are freed: the caller of Invoke owns them, and
        // this function does that on its behalf.
        std::string source = Utf8(info.bstrSource);
        std::string description = Utf8(info.bstrDescription);
        ::SysFreeString(info.bstrSource);
        ::SysFreeString(info.bstrDescription);
        ::SysFreeString(info.bstrHelpFile);
        while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
            description.pop_back();
        return AutomationError(code, std::move(source), description);
    }
    const auto code = static_cast<std::int32_t>(hr);
    if (code == CallRejected)
        return AutomationError(code, {}, CallRejectedText(t_retryLimitMs));
    std::string text = platform::SystemMessage(static_cast<std::uint32_t>(hr));
    if (text.empty())
        text = "Ошибка автоматизации " + Hex(static_cast<std::uint32_t>(hr));
    // The server counts in the reversed array, so the position is turned back into the caller's,
    // from 1: of three arguments, index 2 is argument 1. The initial value of argError is the
    // largest UINT and fails the comparison, so an unreported position adds nothing.
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argError < argCount)
        text += " (аргумент " + std::to_string(argCount - argError) + ")";
    return AutomationError(code, {}, text);
}

} // namespace

std::string CallRejectedText(unsigned limitMs)
{
    // Milliseconds are rounded up to whole seconds: 1500 is shown as 2, 1000 as 1.
    return "Приложение Office занято и " + std::to_string((limitMs + 999) / 1000) +
           " с не принимало вызовы (RPC_E_CALL_REJECTED): закройте открытые в нём окна и диалоги и повторите.";
}

// `object` must not be null. The wrapper adds its own reference and the caller keeps, and later
// releases, the one it had.
ComDispatch::ComDispatch(IDispatch* object) : m_object(object), m_thread(::GetCurrentThreadId())
{
    m_object->AddRef();
}

ComDispatch::~ComDispatch() { m_object->Release(); }

// Word reads '^' as the start of a special code, and "^^" as the character itself, so "a^b"
// becomes "a^^b". Going byte by byte is fine in UTF-8, where '^' never occurs inside a longer
// character.
std::string EscapeWordFindText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        escaped += c;
        if (c == '^')
            escaped += '^';
    }
    return escaped;
}

// Checks the thread, adapts the texts of a Word search, makes the call, and converts the outcome.
// By-reference arguments are written back only after a successful call; on failure the caller's
// values stay as they were.
Variant ComDispatch::Invoke(DispId id, InvokeKind kind, std::span<Variant> args)
{
    if (::GetCurrentThreadId() != m_thread)
        throw AutomationError(WrongThread, {}, "Объект автоматизации вызван не из того потока, что его получил");
    // Word's Find.Execute: the texts as Word must see them, in copies so that nothing is written back
    // into the job's own values.
    constexpr std::size_t FindText = 0, ReplaceWith = 9;
    std::vector<Variant> wordArgs;
    Variant findText, replaceWith;
    // The role is the type name given to Obtained, so an object that was never announced as "Find"
    // gets no escaping.
    if (m_role == "Find" && id == word::FindExecute && kind == InvokeKind::Method && args.size() > ReplaceWith) {
        wordArgs.assign(args.begin(), args.end());
        for (auto [index, copy] : {std::pair{FindText, &findText}, std::pair{ReplaceWith, &replaceWith}}) {
            const Variant& value = args[index].deref();
            if (value.type() != VarType::BStr)
                continue;
            *copy = Variant::String(EscapeWordFindText(value.asString()));
            // A by-reference argument stays one but now refers to the local copy, so whatever Word
            // writes back ends there. The copies are declared outside the block because the call
            // and WriteBack still use them.
            wordArgs[index] = args[index].type() == VarType::ByRef ? Variant::Ref(*copy) : *copy;
        }
        // The length is measured in UTF-16 units after escaping, so each '^' in the job's text
        // counts twice towards the limit.
        if (replaceWith.type() == VarType::BStr && Utf16(replaceWith.asString()).size() > WordReplaceLimit) {
            const std::string placeholder =
                args[FindText].deref().type() == VarType::BStr ? args[FindText].deref().asString() : std::string();
            throw AutomationError(DispTypeMismatch, {},
                                  "Текст для " + placeholder + " длиннее " + std::to_string(WordReplaceLimit) +
                                      " знаков: Word не подставляет такой текст; сократите его");
        }
        args = wordArgs;
    }
    CallArguments values(args);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{values.data(), nullptr, values.size(), 0};
    const WORD flags = static_cast<WORD>(kind); // DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT
    // Automation requires the new value of a property to be named DISPID_PROPERTYPUT. Named
    // arguments come first in the array, and the reversal has already put the caller's last
    // argument there.
    if (kind == InvokeKind::PropertyPut) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    ::VariantInit(&result);
    EXCEPINFO info{};
    UINT argError = static_cast<UINT>(-1);
    HRESULT hr = m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                  kind == InvokeKind::PropertyPut ? nullptr : &result, &info, &argError);
    // Some properties that hold an object accept it only by reference assignment. The same
    // arguments are tried once more that way, with the error details reset so that a second
    // failure reports only its own.
    if (hr == DISP_E_MEMBERNOTFOUND && kind == InvokeKind::PropertyPut && values.lastIsObject()) {
        info = EXCEPINFO{};
        argError = static_cast<UINT>(-1);
        hr = m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params, nullptr, &info,
                              &argError);
    }
    if (FAILED(hr)) {
        ::VariantClear(&result);
        throw InvokeError(hr, info, argError, args.size());
    }
    Variant product;
    // Either conversion can throw on an unsupported type, and the server's result must be cleared
    // on that path too.
    try {
        values.WriteBack();
        product = VariantFromCom(result);
    } catch (...) {
        ::VariantClear(&result);
        throw;
    }
    ::VariantClear(&result);
    return product;
}

// Asks the server for the identifier of each table member of this type and lists the lookups that
// fail or disagree. An empty list can also mean that the type has no entries or that the server
// does not support lookups.
std::vector<std::string> CheckMemberIds(IDispatch* object, const std::string& type)
{
    std::vector<std::string> differences;
    for (const auto& member : MemberNames) {
        if (type != member.type)
            continue;
        std::wstring name = Utf16(member.name);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (hr == E_NOTIMPL)
            return {}; // a server that cannot look names up cannot be checked
        if (FAILED(hr))
            differences.push_back(type + "." + member.name + ": " + Hex(static_cast<std::uint32_t>(hr)));
        else if (id != member.id)
            differences.push_back(type + "." + member.name + ": " + Hex(static_cast<std::uint32_t>(id)) + ", table " +
                                  Hex(static_cast<std::uint32_t>(member.id)));
    }
    return differences;
}

void ComDispatch::Obtained(const std::string& type)
{
    // Set in every build, since Invoke depends on it; the identifier check below runs only in
    // debug builds.
    m_role = type;
#ifndef NDEBUG
    // Once per type and process: Office's identifiers are those of its type libraries, fixed.
    static std::mutex mutex;
    static std::set<std::string> checked;
    {
        // The lock covers the set alone and is released before the server is called.
        const std::lock_guard lock(mutex);
        if (!checked.insert(type).second)
            return;
    }
    const auto differences = CheckMemberIds(m_object, type);
    if (!differences.empty()) {
        std::string text = "Идентификаторы членов сервера не совпадают с таблицей программы:";
        for (const auto& line : differences)
            text += " " + line + ";";
        text.pop_back();
        throw AutomationError(DispMemberNotFound, {}, text);
    }
#else
    (void)type;
#endif
}

// An object that is not a ComDispatch has no server to ask and gives an empty list, the same as
// full agreement.
std::vector<std::string> CheckMemberIds(const Dispatch& object, const std::string& type)
{
    const auto* ours = dynamic_cast<const ComDispatch*>(&object);
    return ours ? CheckMemberIds(ours->object(), type) : std::vector<std::string>{};
}

namespace {

bool ClassOf(const std::string& progId, CLSID& clsid)
{
    const std::wstring wide = Utf16(progId);
    return SUCCEEDED(::CLSIDFromProgID(wide.c_str(), &clsid));
}

} // namespace

// Looks only for a class identifier under this name; no server is started.
bool ComServerRegistered(const std::string& progId)
{
    CLSID clsid;
    return ClassOf(progId, clsid);
}

// Attaches to an instance that is already running and never starts one. Every failure gives null,
// without a reason.
std::shared_ptr<Dispatch> GetActiveComObject(const std::string& progId)
{
    CLSID clsid;
    if (!ClassOf(progId, clsid))
        return nullptr;
    IUnknown* running = nullptr;
    if (FAILED(::GetActiveObject(clsid, nullptr, &running)) || !running)
        return nullptr;
    IDispatch* object = nullptr;
    const HRESULT hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    // The first pointer is no longer needed once IDispatch was asked for, whether or not that
    // succeeded.
    running->Release();
    if (FAILED(hr) || !object)
        return nullptr;
    auto result = std::make_shared<ComDispatch>(object);
    object->Release();
    return result;
}

// Returns null on failure and then stores the reason in `error` if one was passed; on success
// `error` is left untouched.
std::shared_ptr<Dispatch> CreateComObject(const std::string& progId, std::int32_t* error)
{
    CLSID clsid;
    if (!ClassOf(progId, clsid)) {
        if (error)
            *error = static_cast<std::int32_t>(CO_E_CLASSSTRING);
        return nullptr;
    }
    IDispatch* object = nullptr;
    const HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                                          reinterpret_cast<void**>(&object));
    if (FAILED(hr) || !object) {
        // Success without an object is reported as E_NOINTERFACE, so the stored code is always a
        // failure when null is returned.
        if (error)
            *error = static_cast<std::int32_t>(FAILED(hr) ? hr : E_NOINTERFACE);
        return nullptr;
    }
    auto result = std::make_shared<ComDispatch>(object);
    object->Release();
    return result;
}

// Gives COM's answer to a rejected call: -1 gives up, and values from 100 on are a wait in
// milliseconds. With a limit of 5000, a busy server is asked again after 100 ms at 400 elapsed,
// after 250 ms at 1200, and no more at 5000. A rejection other than "retry later" ends at once.
long ComApartment::RetryDelay(unsigned long rejectType, unsigned long elapsedMs, unsigned retryLimitMs)
{
    if (rejectType != SERVERCALL_RETRYLATER || elapsedMs >= retryLimitMs)
        return -1;
    return elapsedMs < 1000 ? 100 : 250;
}

/// The message filter of a job's apartment: a call Office rejects while busy is retried until the limit.
struct ComApartment::Filter final : IMessageFilter {
    explicit Filter(unsigned limitMs) : m_limitMs(limitMs) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override
    {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD rejectType) override
    {
        // The -1 becomes the largest DWORD, which COM takes as a cancel; the call then returns
        // RPC_E_CALL_REJECTED and InvokeError words it with the limit.
        return static_cast<DWORD>(RetryDelay(rejectType, elapsedMs, m_limitMs));
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

private:
    unsigned m_limitMs;
    // Starts at 1 for the creator, so the filter needs no AddRef after `new` and goes away with
    // the last Release.
    LONG m_refs = 1;
};

ComApartment::ComApartment(unsigned retryLimitMs)
{
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Every successful CoInitializeEx needs its own CoUninitialize, so this flag decides whether
    // the destructor makes that call.
    m_initialised = SUCCEEDED(hr); // S_FALSE too: already an STA, balanced by CoUninitialize
    m_ready = m_initialised;
    if (!m_ready)
        return; // RPC_E_CHANGED_MODE: the thread is in a multithreaded apartment
    t_retryLimitMs = retryLimitMs;
    auto* filter = new Filter(retryLimitMs);
    IMessageFilter* previous = nullptr;
    // COM takes its own reference to the filter and hands over the one it held on the previous
    // filter, which is kept for the destructor to put back.
    if (SUCCEEDED(::CoRegisterMessageFilter(filter, &previous))) {
        m_filter = filter;
        m_previous = previous;
    } else {
        // Not registered, so this drops the only reference and deletes the filter. The apartment
        // stays usable, but rejected calls are not retried by it.
        filter->Release();
    }
}

ComApartment::~ComApartment()
{
    // The previous filter is put back first, which returns COM's reference to ours. Then each
    // reference held here is released, our own last, and COM is shut down only after that.
    if (m_filter) {
        IMessageFilter* ours = nullptr;
        ::CoRegisterMessageFilter(static_cast<IMessageFilter*>(m_previous), &ours);
        if (ours)
            ours->Release();
        if (m_previous)
            static_cast<IMessageFilter*>(m_previous)->Release();
        m_filter->Release();
    }
    t_retryLimitMs = DefaultRetryLimitMs;
    if (m_initialised)
        ::CoUninitialize();
}

} // namespace pelmatic::office
