#ifndef PELMATIC_SUPPORT_COMSERVER_H
#define PELMATIC_SUPPORT_COMSERVER_H

// Windows only: a product Dispatch served as a COM IDispatch, so that a job's calls to the recording
// server travel the whole way through COM (ComDispatch on the client side, VARIANTs, EXCEPINFO,
// reference counts) and still reach the recording server's log unchanged.

#include "office/Dispatch.h"

#include <memory>

struct IDispatch;

namespace pelmatic::testsupport {

/// Returns a new COM object (one reference, the caller's) answering IDispatch::Invoke through `object`:
/// VARIANT arguments become Variants in the member's order (VT_BOOL as 0/1, by-reference ones as
/// Variant::Ref with the value written back), an object argument that is one of these servers is
/// handed to `object` as the Dispatch it serves, a returned object is served the same way, and an
/// AutomationError (or other exception) becomes DISP_E_EXCEPTION with EXCEPINFO. A put must carry
/// DISPID_PROPERTYPUT as its named argument. The Dispatch is held until the last reference goes.
IDispatch* ServeAsCom(std::shared_ptr<office::Dispatch> object);

/// `object` as a job sees it through COM: ComDispatch over ServeAsCom(object).
std::shared_ptr<office::Dispatch> ThroughCom(std::shared_ptr<office::Dispatch> object);

} // namespace pelmatic::testsupport

#endif
