/*
 * Picks the transport from the exact method text, with any value but "socket" or "soap" meaning
 * the web service, and reuses the data module's SOAP binding when it has one.
 */
#include "GatewayTransport.h"

#include "Global.h"
#include "TDM.h"
#include "TSService1.h"

TTransport TransportOf(const TGlobal& settings)
{
    if (settings.method == QLatin1String("socket"))
        return TTransport::Socket;
    if (settings.method == QLatin1String("soap"))
        return TTransport::Soap;
    return TTransport::WebService;
}

std::shared_ptr<TSService1> SoapService(TDM& dm)
{
    if (dm.WS)
        return dm.WS;
    return dm.BindSService1();
}
