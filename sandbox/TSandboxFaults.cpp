/*
 * Maps fault names to kinds and keeps at most one injected fault behind a mutex shared by the
 * admin interface and the call threads; take decides, answer by answer, whether the fault applies
 * and counts it down.
 */
#include "TSandboxFaults.h"

// Names match exactly and case-sensitively; an unknown name gives nullopt.
std::optional<TSandboxFault::Kind> TSandboxFault::KindFromName(const QString& name)
{
    static const struct
    {
        const char* name;
        Kind kind;
    } names[] = {{"delay", Kind::Delay},     {"http500", Kind::Http500},     {"soapfault", Kind::SoapFault},
                 {"refusal", Kind::Refusal}, {"malformed", Kind::Malformed}, {"drop", Kind::Drop}};
    for (const auto& n : names)
        if (name == QLatin1String(n.name))
            return n.kind;
    return std::nullopt;
}

void TSandboxFaults::set(const TSandboxFault& fault)
{
    std::lock_guard guard(lock_);
    fault_ = fault;
}

void TSandboxFaults::clear()
{
    std::lock_guard guard(lock_);
    fault_.reset();
}

std::optional<TSandboxFault> TSandboxFaults::take(const QString& operation)
{
    std::lock_guard guard(lock_);
    if (!fault_)
        return std::nullopt;
    const bool wsdl = operation == QLatin1String("WSDL");
    // An empty operation matches every call but not the descriptions; a named one matches only
    // itself, WSDL included.
    const bool matches = fault_->operation.isEmpty() ? !wsdl : fault_->operation == operation;
    if (!matches)
        return std::nullopt;
    // With after 2 and count 1, the third matching answer is spoiled, and then the fault clears.
    if (fault_->after > 0) {
        --fault_->after;
        return std::nullopt;
    }
    TSandboxFault f = *fault_;
    // A count of 0 is never decremented here, so the fault stays until cleared.
    if (fault_->count > 0 && --fault_->count == 0)
        fault_.reset();
    return f;
}
