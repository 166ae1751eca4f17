/*
 * Puts an in-process COM object in front of a Dispatch, so that a call can leave as VARIANTs and
 * arrive as Variants again. Server::Invoke picks the call kind, reverses the arguments, calls the
 * held Dispatch, then writes the by-reference values and the answer back. FromVariant and
 * ToVariant convert at that border and treat objects specially: a served object is unwrapped on
 * the way in, and a Dispatch is wrapped on the way out. ThroughCom joins such a server to a
 * ComDispatch client.
 */
#include "support/ComServer.h"

#include "office/ComDispatch.h"
#include "office/DispatchDriver.h"

#include <windows.h>
#include <oleauto.h>

#include <vector>

namespace pelmatic::testsupport {

using office::Variant;
using office::VarType;

namespace {

// {6B1F2E0A-5C8D-4A51-9E3B-7D2C1A4F0B61}: the interface that hands out the Dispatch behind a server.
const IID IID_ServedDispatch = {0x6b1f2e0a, 0x5c8d, 0x4a51, {0x9e, 0x3b, 0x7d, 0x2c, 0x1a, 0x4f, 0x0b, 0x61}};

class Server;

Variant FromVariant(const VARIANT& in);
void ToVariant(const Variant& in, VARIANT& out);

// Lives by its COM reference count alone: it starts with one reference for its creator and deletes
// itself at zero, so it must be made with new.
class Server final : public IDispatch {
public:
    explicit Server(std::shared_ptr<office::Dispatch> object) : m_object(std::move(object)) {}

    const std::shared_ptr<office::Dispatch>& object() const { return m_object; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The private identifier is answered with the same pointer as IDispatch, which is what
        // lets FromVariant cast the result back to a Server.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ServedDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL; // names are not looked up: the member table's identifiers are used as they are
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override
    {
        office::InvokeKind kind = office::InvokeKind::Method;
        // Puts are tested first because they alone may carry a named argument. When a caller sets
        // both DISPATCH_METHOD and DISPATCH_PROPERTYGET, the method test below comes first and
        // wins.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTFOUND;
            kind = office::InvokeKind::PropertyPut;
        } else if (params->cNamedArgs != 0) {
            return DISP_E_NONAMEDARGS;
        } else if (flags & DISPATCH_METHOD) {
            kind = office::InvokeKind::Method;
        } else if (flags & DISPATCH_PROPERTYGET) {
            kind = office::InvokeKind::PropertyGet;
        }
        const UINT count = params->cArgs;
        try {
            // The member's order is the reverse of rgvarg's; a by-reference VARIANT goes as a Ref.
            std::vector<Variant> referenced(count);
            // Both vectors have their full size before the loop, since a Ref refers to an element
            // of referenced that must not move. With three arguments, args[0] comes from
            // rgvarg[2].
            std::vector<Variant> args(count);
            for (UINT i = 0; i < count; ++i) {
                const VARIANT& v = params->rgvarg[count - 1 - i];
                if (v.vt == (VT_BYREF | VT_VARIANT)) {
                    referenced[i] = FromVariant(*v.pvarVal);
                    args[i] = Variant::Ref(referenced[i]);
                } else {
                    args[i] = FromVariant(v);
                }
            }
            const Variant answer = m_object->Invoke(id, kind, args);
            for (UINT i = 0; i < count; ++i) {
                VARIANT& v = params->rgvarg[count - 1 - i];
                if (v.vt == (VT_BYREF | VT_VARIANT)) {
                    ::VariantClear(v.pvarVal);
                    ToVariant(referenced[i], *v.pvarVal);
                }
            }
            if (result)
                ToVariant(answer, *result);
            return S_OK;
        } catch (const office::AutomationError& error) {
            return Raise(info, error.code(), error.source(), error.description());
        } catch (const std::exception& error) {
            return Raise(info, office::UnspecifiedFailure, {}, error.what());
        }
    }

private:
    static HRESULT Raise(EXCEPINFO* info, std::int32_t code, const std::string& source, const std::string& text)
    {
        // Without an EXCEPINFO only the HRESULT can carry the error, so the code itself is
        // returned. Otherwise the caller has to free the strings allocated below.
        if (!info)
            return static_cast<HRESULT>(code);
        *info = EXCEPINFO{};
        info->scode = code;
        info->bstrSource = ::SysAllocString(office::Utf16(source).c_str());
        info->bstrDescription = ::SysAllocString(office::Utf16(text).c_str());
        return DISP_E_EXCEPTION;
    }

    std::shared_ptr<office::Dispatch> m_object;
    ULONG m_refs = 1;
};

Variant FromVariant(const VARIANT& in)
{
    // An object that one of these servers serves is handed over as the Dispatch it serves.
    if (in.vt == VT_DISPATCH && in.pdispVal) {
        IUnknown* served = nullptr;
        if (SUCCEEDED(in.pdispVal->QueryInterface(IID_ServedDispatch, reinterpret_cast<void**>(&served)))) {
            // The shared_ptr is copied before the Release, while the reference just taken still
            // keeps the server alive.
            auto object = static_cast<Server*>(static_cast<IDispatch*>(served))->object();
            served->Release();
            return Variant::Object(std::move(object));
        }
    }
    return office::VariantFromCom(in);
}

// Overwrites out without freeing what it held, so a used VARIANT has to be cleared first, as
// Invoke does for by-reference arguments.
void ToVariant(const Variant& in, VARIANT& out)
{
    ::VariantInit(&out);
    const Variant& value = in.deref();
    if (value.type() == VarType::Dispatch) {
        out.vt = VT_DISPATCH;
        // A null object stays a VT_DISPATCH with a null pointer; ServeAsCom would wrap it in a
        // server with nothing to call.
        out.pdispVal = value.asObject() ? ServeAsCom(value.asObject()) : nullptr;
        return;
    }
    office::VariantToCom(value, out);
}

} // namespace

IDispatch* ServeAsCom(std::shared_ptr<office::Dispatch> object)
{
    // An object that is itself a COM object goes back as that object.
    if (auto* com = dynamic_cast<office::ComDispatch*>(object.get())) {
        // The caller owns one reference on either path: the existing object needs an extra one,
        // while a new Server starts with it.
        com->object()->AddRef();
        return com->object();
    }
    return new Server(std::move(object));
}

std::shared_ptr<office::Dispatch> ThroughCom(std::shared_ptr<office::Dispatch> object)
{
    if (!object)
        return nullptr;
    IDispatch* served = ServeAsCom(std::move(object));
    auto client = std::make_shared<office::ComDispatch>(served);
    // Gives up the reference that ServeAsCom returned, so that it does not keep the server and its
    // Dispatch alive after the client is gone.
    served->Release();
    return client;
}

} // namespace pelmatic::testsupport
