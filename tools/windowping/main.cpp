// velorix-window-ping: how long a window's event loop leaves the window manager's ping unanswered.
//
// Sends a _NET_WM_PING client message to the window every few milliseconds, as a window manager
// does to decide that a window is "not responding". A toolkit answers it from its event loop, by
// sending the message back to the root window, so the wait for each answer is the time the loop
// was busy elsewhere. Prints one JSON object when it ends (SIGTERM, SIGINT, --seconds, or the
// window gone): the longest wait, and every stall above the threshold with when it began.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage =
    "usage: velorix-window-ping --window ID [options]\n"
    "  --window ID        the top-level window (decimal or 0x hexadecimal, as xwininfo and xdotool print)\n"
    "  --interval-ms N    one ping every N ms (default 20)\n"
    "  --threshold-ms N   waits above N ms are listed as stalls (default 100)\n"
    "  --seconds N        end after N seconds (default: at SIGTERM or SIGINT)\n"
    "Prints \"answering\" on the first answer, and a JSON summary on stdout at the end.\n";

volatile std::sig_atomic_t stopRequested = 0;

void onStop(int) { stopRequested = 1; }

struct Ping {
    Clock::time_point sent;
    std::optional<Clock::time_point> answered;
};

struct Stall {
    double atS;  // when its first ping went out, from the first ping
    double ms;   // the longest wait in it
    Clock::time_point answeredAt;
};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!r) return XCB_ATOM_NONE;
    const xcb_atom_t atom = r->atom;
    std::free(r);
    return atom;
}

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool parseNumber(const char* text, unsigned long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long window = 0, intervalMs = 20, thresholdMs = 100, seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        unsigned long* target = a == "--window"         ? &window
                                : a == "--interval-ms"  ? &intervalMs
                                : a == "--threshold-ms" ? &thresholdMs
                                : a == "--seconds"      ? &seconds
                                                        : nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!target || i + 1 >= argc || !parseNumber(argv[++i], *target)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (window == 0 || intervalMs == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "velorix-window-ping: cannot open the display (DISPLAY=%s)\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const xcb_atom_t wmProtocols = internAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t netWmPing = internAtom(c, "_NET_WM_PING");

    // The answer goes to the root window for whoever selects structure events there (Qt names the
    // structure notify, other toolkits the substructure one); only one client may select the
    // redirect (the window manager), any number the notify.
    const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);

    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    std::vector<Ping> pings;  // pings[i] carries the number i + 1
    const auto interval = std::chrono::milliseconds(intervalMs);
    const Clock::time_point start = Clock::now();
    Clock::time_point nextPing = start;
    bool windowGone = false, announced = false;
    const int fd = xcb_get_file_descriptor(c);

    while (!stopRequested && !windowGone) {
        Clock::time_point now = Clock::now();
        if (seconds && now - start >= std::chrono::seconds(seconds)) break;
        if (now >= nextPing) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = xcb_window_t(window);
            ev.type = wmProtocols;
            ev.data.data32[0] = netWmPing;
            ev.data.data32[1] = uint32_t(pings.size() + 1);  // the timestamp field, echoed back
            ev.data.data32[2] = xcb_window_t(window);
            pings.push_back({Clock::now(), std::nullopt});
            // No event mask: the message goes to the client that made the window.
            xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
            xcb_flush(c);
            // A late loop sends the missed pings at once rather than drifting.
            nextPing += interval;
            if (nextPing < now) nextPing = now + interval;
        }
        const int waitMs = int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now()).count()));
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR) break;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const Clock::time_point at = Clock::now();
            const uint8_t type = e->response_type & 0x7f;
            if (type == 0) {
                // An error: BadWindow means the window is gone.
                if (reinterpret_cast<xcb_generic_error_t*>(e)->error_code == XCB_WINDOW) windowGone = true;
            } else if (type == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                const uint32_t n = m->data.data32[1];
                if (m->type == wmProtocols && m->data.data32[0] == netWmPing && n >= 1 && n <= pings.size() &&
                    !pings[n - 1].answered) {
                    pings[n - 1].answered = at;
                    if (!announced) {
                        announced = true;
                        std::puts("answering");
                        std::fflush(stdout);
                    }
                }
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) break;
    }
    const Clock::time_point end = Clock::now();

    // A stall is a run of pings answered late and together: the loop came back once for all of them.
    std::vector<Stall> stalls;
    std::vector<double> waits;
    double longest = 0, longestAt = 0;
    std::size_t answered = 0, pending = 0;
    bool inStall = false;
    for (const Ping& p : pings) {
        const Clock::time_point back = p.answered.value_or(end);
        const double wait = msBetween(p.sent, back);
        if (p.answered) {
            ++answered;
            waits.push_back(wait);
        } else {
            ++pending;
        }
        if (wait > longest) {
            longest = wait;
            longestAt = msBetween(start, p.sent) / 1000.0;
        }
        if (wait <= double(thresholdMs)) {
            inStall = false;
            continue;
        }
        if (inStall && msBetween(stalls.back().answeredAt, back) <= double(thresholdMs) / 2) {
            stalls.back().ms = std::max(stalls.back().ms, wait);
            stalls.back().answeredAt = back;
        } else {
            stalls.push_back({msBetween(start, p.sent) / 1000.0, wait, back});
            inStall = true;
        }
    }
    std::sort(waits.begin(), waits.end());
    const double median = waits.empty() ? 0 : waits[waits.size() / 2];
    double stalledS = 0;
    for (const Stall& s : stalls) stalledS += s.ms / 1000.0;

    std::printf("{\"interval_ms\": %lu, \"threshold_ms\": %lu, \"seconds\": %.3f, \"sent\": %zu, \"answered\": %zu, "
                "\"pending_at_end\": %zu, \"window_gone\": %s, \"longest_wait_ms\": %.1f, \"longest_at_s\": %.3f, "
                "\"median_wait_ms\": %.2f, \"stalled_s\": %.3f, \"stalls\": [",
                intervalMs, thresholdMs, msBetween(start, end) / 1000.0, pings.size(), answered, pending,
                windowGone ? "true" : "false", longest, longestAt, median, stalledS);
    for (std::size_t i = 0; i < stalls.size(); ++i) {
        std::printf("%s{\"at_s\": %.3f, \"ms\": %.1f}", i ? ", " : "", stalls[i].atS, stalls[i].ms);
    }
    std::puts("]}");
    xcb_disconnect(c);
    return 0;
}
