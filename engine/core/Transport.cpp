/*
 * Classifies a gateway call's exception by its dynamic type: a TGatewayError by its kind and
 * requestSent(), a TRo error by its class.
 */
#include "Transport.h"

#include "TGatewayError.h"
#include "TRoError.h"

bool IsConnectionFailure(const std::exception& e)
{
    if (const auto* g = dynamic_cast<const TGatewayError*>(&e))
        return g->kind() == TGatewayError::Kind::Transport;
    return dynamic_cast<const TRoTransportError*>(&e) != nullptr;
}

bool IsUnknownOutcome(const std::exception& e)
{
    if (const auto* g = dynamic_cast<const TGatewayError*>(&e))
        return (g->kind() == TGatewayError::Kind::Transport || g->kind() == TGatewayError::Kind::Answer) &&
               g->requestSent();
    if (const auto* r = dynamic_cast<const TRoTransportError*>(&e))
        return r->requestSent();
    // A TRoAnswerError counts as unknown whether or not the request went out.
    return dynamic_cast<const TRoAnswerError*>(&e) != nullptr;
}
