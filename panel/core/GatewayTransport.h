#pragma once
// Which of the three transports the panel's gateway calls take, as the setting `method` names it, and the
// SOAP service they call when it is "soap".

#include <memory>

class TDM;
class TGlobal;
class TSService1;

enum class TTransport
{
    Socket,     // "socket": the binary service's procedures
    Soap,       // "soap": SService1
    WebService, // any other value: the web service ZuvoWSSoap
};

TTransport TransportOf(const TGlobal& settings);

// The SOAP service the data module bound, or a fresh binding when it has none.
std::shared_ptr<TSService1> SoapService(TDM& dm);
