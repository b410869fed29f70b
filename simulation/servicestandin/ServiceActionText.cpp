#include "servicestandin/ServiceActionText.h"

#include <cmath>
#include <cstdio>

#include "servicestandin/Overloaded.h"

namespace zephlo::servicestandin {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

std::string number(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

Value texts(const std::vector<std::string>& v) {
  Array a;
  for (const auto& t : v) a.push_back(Value(t));
  return Value(std::move(a));
}

}  // namespace

std::string_view actionKind(const Action& a) {
  return std::visit(Overloaded{
                        [](const action::Banner&) { return "banner"; },
                        [](const action::OpenWifi&) { return "open-wifi"; },
                        [](const action::CopyName&) { return "copy"; },
                        [](const action::HistoryLine&) { return "history"; },
                        [](const action::Passcode&) { return "passcode"; },
                        [](const action::Cellular&) { return "cellular"; },
                        [](const action::WifiOff&) { return "wifi-off"; },
                        [](const action::Alert&) { return "alert"; },
                        [](const action::WifiList&) { return "wifi-list"; },
                        [](const action::Reread&) { return "reread"; },
                        [](const action::Bluetooth&) { return "bluetooth"; },
                        [](const action::Note&) { return "note"; },
                    },
                    a);
}

Dictionary actionFields(const Action& a) {
  Dictionary d = std::visit(
      Overloaded{
          [](const action::Banner& b) {
            Dictionary f{{"title", Value(b.title)},
                         {"message", Value(b.message)},
                         {"sound", Value(b.sound)},
                         {"tap", Value(b.tap)},
                         {"clearGesture", Value(b.clearGesture)}};
            if (b.scrollSize) f["scrollSize"] = Value(*b.scrollSize);
            return f;
          },
          [](const action::OpenWifi& o) {
            return Dictionary{{"url", Value(o.url)}};
          },
          [](const action::CopyName& c) {
            return Dictionary{{"name", Value(c.name)}};
          },
          [](const action::HistoryLine& h) {
            return Dictionary{{"line", Value(h.line)}};
          },
          [](const action::Passcode& p) {
            return Dictionary{{"skipped", Value(p.skipped)}, {"reason", Value(p.reason)}};
          },
          [](const action::Cellular& c) {
            return Dictionary{{"on", Value(c.on)}, {"reason", Value(c.reason)}};
          },
          [](const action::WifiOff& w) {
            return Dictionary{{"network", Value(w.network)}, {"reason", Value(w.reason)}};
          },
          [](const action::Alert& al) {
            return Dictionary{{"title", Value(al.title)}, {"message", Value(al.message)}};
          },
          [](const action::WifiList& l) {
            Array rows;
            for (const auto& r : l.networks) {
              Dictionary row{{"name", Value(r.name)}, {"joined", Value(r.joined)}};
              if (r.rssi) row["rssi"] = Value(static_cast<std::int64_t>(*r.rssi));
              if (r.security) row["security"] = Value(*r.security);
              if (r.mac) row["mac"] = Value(*r.mac);
              if (!r.mark.empty()) row["mark"] = Value(r.mark);
              rows.push_back(Value(std::move(row)));
            }
            Dictionary f{{"applied", Value(l.applied)},
                         {"pullToRefresh", Value(l.pullToRefresh)},
                         {"networks", Value(std::move(rows))},
                         {"weakHidden", Value(static_cast<std::int64_t>(l.weakHidden))}};
            if (l.knownNetworks) f["knownNetworks"] = texts(*l.knownNetworks);
            return f;
          },
          [](const action::Reread& r) {
            return Dictionary{{"file", Value(r.file)}, {"summary", Value(r.summary)}};
          },
          [](const action::Bluetooth& b) {
            return Dictionary{{"name", Value(b.name)},
                              {"connected", Value(b.connected)},
                              {"trusted", Value(b.trusted)}};
          },
          [](const action::Note& n) {
            return Dictionary{{"text", Value(n.text)}};
          },
      },
      a);
  d["action"] = Value(std::string(actionKind(a)));
  return d;
}

std::vector<std::string> actionLines(const Action& a,
                                     const std::function<std::string(std::string_view)>& shown) {
  auto q = [&](std::string_view s) { return "\"" + shown(s) + "\""; };
  return std::visit(
      Overloaded{
          [&](const action::Banner& b) {
            std::string line = "banner   " + q(b.title) + " " + q(b.message) + " (" +
                               (b.sound ? "sound and vibration" : "silent") + "; tap: " + b.tap;
            if (!b.clearGesture.empty()) {
              line += "; " + b.clearGesture + " clears notifications";
              if (b.scrollSize) line += ", scroll size " + number(*b.scrollSize);
            }
            return std::vector<std::string>{line + ")"};
          },
          [&](const action::OpenWifi& o) {
            return std::vector<std::string>{"opens    Wi-Fi settings (" + o.url + ")"};
          },
          [&](const action::CopyName& c) {
            return std::vector<std::string>{"copies   " + q(c.name) + " to the pasteboard"};
          },
          [&](const action::HistoryLine& h) {
            return std::vector<std::string>{"logs     " + q(h.line)};
          },
          [&](const action::Passcode& p) {
            return std::vector<std::string>{
                std::string("passcode ") + (p.skipped ? "skipped: " : "asked: ") + shown(p.reason)};
          },
          [&](const action::Cellular& c) {
            return std::vector<std::string>{std::string("cellular ") +
                                            (c.on ? "data on: " : "data off: ") + shown(c.reason)};
          },
          [&](const action::WifiOff& w) {
            return std::vector<std::string>{"wifi     off at " + q(w.network) + ": " +
                                            shown(w.reason)};
          },
          [&](const action::Alert& al) {
            return std::vector<std::string>{"alert    " + q(al.title) + " " + q(al.message)};
          },
          [&](const action::WifiList& l) {
            std::vector<std::string> lines;
            std::string head = "wifi-list";
            head += l.applied ? " with the Wi-Fi display options" : " as the Settings app shows it";
            head += l.pullToRefresh ? "; pull to refresh" : "; no pull to refresh";
            if (l.weakHidden) head += "; " + std::to_string(l.weakHidden) + " weak hidden";
            lines.push_back(head + ":");
            for (const auto& r : l.networks) {
              std::string line = "  " + q(r.name);
              if (r.joined) line += "  joined";
              if (r.rssi) line += "  " + std::to_string(*r.rssi) + " dBm";
              if (r.security) line += "  " + shown(*r.security);
              if (r.mac) line += "  " + shown(*r.mac);
              if (!r.mark.empty()) line += "  [" + r.mark + "]";
              lines.push_back(line);
            }
            if (l.knownNetworks) {
              std::string line = "  Known Networks:";
              for (const auto& k : *l.knownNetworks) line += " " + q(k);
              if (l.knownNetworks->empty()) line += " none";
              lines.push_back(line);
            }
            return lines;
          },
          [&](const action::Reread& r) {
            return std::vector<std::string>{"reads    " + r.file + ": " + r.summary};
          },
          [&](const action::Bluetooth& b) {
            return std::vector<std::string>{"bluetooth " + q(b.name) +
                                            (b.connected ? " connected" : " disconnected") +
                                            (b.trusted ? " (trusted)" : " (not trusted)")};
          },
          [&](const action::Note& n) {
            return std::vector<std::string>{"note     " + shown(n.text)};
          },
      },
      a);
}

}  // namespace zephlo::servicestandin
