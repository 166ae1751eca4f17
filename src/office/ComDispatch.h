#ifndef PELMATIC_OFFICE_COMDISPATCH_H
#define PELMATIC_OFFICE_COMDISPATCH_H

// Windows only: the automation layer over COM's IDispatch, for the real Excel and Word.
// <windows.h> stays out of this header: its MB_* macros clash with the job host's names.

#include "office/Dispatch.h"
#include "office/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IDispatch;
struct tagVARIANT;

namespace pelmatic::office {

/// RPC_E_CALL_REJECTED: the server refused the call (Office busy, a dialog of its own open).
inline constexpr std::int32_t CallRejected = static_cast<std::int32_t>(0x80010001u);
/// RPC_E_WRONG_THREAD: an object used outside the thread (apartment) that obtained it.
inline constexpr std::int32_t WrongThread = static_cast<std::int32_t>(0x8001010Eu);

/// A `Dispatch` over a COM automation object. Every call is IDispatch::Invoke with the member table's
/// fixed identifier:
/// - arguments are VARIANTs in reverse order (IDispatch takes the last one first): text as a BSTR
///   (UTF-8 to UTF-16), I4, UI4, R4, R8, DATE, Bool as VARIANT_TRUE (-1) or VARIANT_FALSE, Missing
///   as VT_ERROR DISP_E_PARAMNOTFOUND, an object as VT_DISPATCH (only objects of this backend: an object
///   of another server cannot be passed to Office); a Variant::Ref as VT_BYREF|VT_VARIANT, its value
///   written back into the caller's Variant after the call;
/// - a put passes its value as the named argument DISPID_PROPERTYPUT; a put of an object is a
///   PROPERTYPUT as the Office type libraries declare it (Series.Values), retried as PROPERTYPUTREF
///   when the server has no such put (servers that only take object references by reference);
/// - results: VT_EMPTY/VT_NULL as Empty, the integer kinds as I4 (unsigned as UI4), R4, R8, DATE,
///   CY and DECIMAL as R8, BSTR as UTF-8, BOOL as 0/1, ERROR, DISPATCH (and an UNKNOWN that is one)
///   as another ComDispatch; a by-reference result as its value; any other kind is a type mismatch;
/// - Word's Find.Execute: `^` escaped in FindText and ReplaceWith (EscapeWordFindText); a ReplaceWith
///   longer than Word takes is refused with a text naming the placeholder instead of being sent;
/// - a failed call throws AutomationError: DISP_E_EXCEPTION with EXCEPINFO's code, source and
///   description (deferred fill-in honoured), RPC_E_CALL_REJECTED with a text saying the program is
///   busy, any other HRESULT with the system's text and the argument it names.
/// The object is referenced once for the lifetime of this Dispatch and released when it is destroyed,
/// so a driver releasing its object releases the COM object. Calls are made only on the thread that
/// created it (its single-threaded apartment); a call from another thread fails with RPC_E_WRONG_THREAD.
class ComDispatch final : public Dispatch {
public:
    /// Holds `object` (adds a reference; null is not allowed).
    explicit ComDispatch(IDispatch* object);
    ~ComDispatch() override;
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override;
    /// Takes `type` as the object's role. In a debug build also checks the member table's identifiers
    /// of `type` by name once per type and process (CheckMemberIds) and throws AutomationError naming
    /// every difference.
    void Obtained(const std::string& type) override;

    /// The object held (no reference added).
    IDispatch* object() const { return m_object; }

private:
    IDispatch* m_object;
    unsigned long m_thread;
    std::string m_role;
};

/// Word reads `^` in Find's texts as the start of a special character (^p, ^t, ^&, ...): a text meant
/// literally has each `^` doubled. ComDispatch does this for Find.Execute's FindText and ReplaceWith of
/// an object obtained as Word's "Find", so the jobs' texts reach Word as typed.
std::string EscapeWordFindText(std::string_view text);

/// The longest ReplaceWith Word's Find.Execute accepts, in UTF-16 units.
inline constexpr std::size_t WordReplaceLimit = 255;

/// The conversions ComDispatch makes, for servers of our own: `in` (not by reference) into `out` (VT_EMPTY
/// on entry; the caller clears it), an object only when it is a ComDispatch (AddRef'd); and a VARIANT
/// into the product's value, an object as a new ComDispatch. Both throw AutomationError (type mismatch).
void VariantToCom(const Variant& in, tagVARIANT& out);
Variant VariantFromCom(const tagVARIANT& in);

/// UTF-8 as UTF-16 (what a BSTR holds).
std::wstring Utf16(std::string_view utf8);

/// Looks up `names` on `object` through GetIDsOfNames and returns one line per member whose identifier
/// differs from the table's or that the server does not know ("Range.Item: 0xAB, table 0xAA"), none when
/// all agree. `type` is the member table's object type ("Range", "Excel"); unknown types, and a server
/// that cannot look names up (E_NOTIMPL), give nothing.
std::vector<std::string> CheckMemberIds(IDispatch* object, const std::string& type);

/// Like the above for an object of this backend; any other Dispatch gives nothing.
std::vector<std::string> CheckMemberIds(const Dispatch& object, const std::string& type);

/// True when `progId` is registered (CLSIDFromProgID finds it): the server is installed.
bool ComServerRegistered(const std::string& progId);

/// The running instance of `progId` from the running object table (GetActiveObject), or null.
std::shared_ptr<Dispatch> GetActiveComObject(const std::string& progId);

/// A new instance of `progId` (CoCreateInstance, in process or local server), or null when the
/// server is not registered or cannot start; `error` receives the HRESULT then.
std::shared_ptr<Dispatch> CreateComObject(const std::string& progId, std::int32_t* error = nullptr);

/// COM for one job thread: initialises a single-threaded apartment and registers the message filter
/// that retries calls a busy Office rejects; undoes both when destroyed. Create it on the job's thread
/// before any object and destroy it there after every object is released.
class ComApartment {
public:
    /// `retryLimitMs`: how long a rejected call is retried before it fails with RPC_E_CALL_REJECTED.
    explicit ComApartment(unsigned retryLimitMs = DefaultRetryLimitMs);
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    /// True when this thread's apartment is single-threaded (newly initialised or already so).
    bool ready() const { return m_ready; }

    /// The default retry limit: 30 s.
    static constexpr unsigned DefaultRetryLimitMs = 30000;

    /// The message filter's answer to a rejected call after `elapsedMs`: the delay in ms before the next
    /// try, or -1 to give up (a refusal that is not "retry later", or the limit reached).
    static long RetryDelay(unsigned long rejectType, unsigned long elapsedMs, unsigned retryLimitMs);

private:
    bool m_initialised = false;
    bool m_ready = false;
    struct Filter;
    Filter* m_filter = nullptr;
    void* m_previous = nullptr;
};

/// The text of an AutomationError for a call Office rejected for `limitMs` (RPC_E_CALL_REJECTED).
std::string CallRejectedText(unsigned limitMs = ComApartment::DefaultRetryLimitMs);

} // namespace pelmatic::office

#endif
