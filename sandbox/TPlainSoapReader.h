#pragma once
// The sandbox's reader of SOAP requests. Requests as clients write them (plain elements and text, the
// usual character references, UTF-8) are read in one pass over the bytes; anything else (comments,
// CDATA, a DTD, other encodings, carriage returns, errors of any kind) goes to the general reader,
// ReadSoapRequest, which also words the errors. Both give the same result for a request the fast pass
// takes.

#include "SoapXml.h"

#include <optional>
#include <string_view>

// The request, or nothing when the document is outside what the fast pass reads (not necessarily
// malformed).
std::optional<TSoapRequest> ReadPlainSoapRequest(std::string_view xml);

// ReadPlainSoapRequest, else ReadSoapRequest (which throws TGatewayError for a malformed request).
TSoapRequest ReadSandboxSoapRequest(std::string_view xml);
