#pragma once

#include <QString>

// The bar firewall as last applied: on (with the text of what it allows), failed (with the
// reason), not known yet, or off.
struct BarFirewallState {
    enum class Kind { on, failed, unknown, off };
    Kind kind = Kind::unknown;
    QString text; // on: what it allows; failed: why

    static BarFirewallState on(QString allowing) { return {Kind::on, std::move(allowing)}; }
    static BarFirewallState failed(QString why) { return {Kind::failed, std::move(why)}; }
    static BarFirewallState unknown() { return {}; }
    static BarFirewallState off() { return {Kind::off, {}}; }
    friend bool operator==(const BarFirewallState &, const BarFirewallState &) = default;
};
