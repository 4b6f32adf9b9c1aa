#include "Transport.h"

#include "TGatewayError.h"
#include "TRoError.h"

bool IsConnectionFailure(const std::exception& e)
{
    if (const auto* g = dynamic_cast<const TGatewayError*>(&e))
        return g->kind() == TGatewayError::Kind::Transport;
    return dynamic_cast<const TRoTransportError*>(&e) != nullptr;
}
