// Start-up time of valtrune against a minimal Qt Widgets window, measured from outside on the
// X display both run on.
//
// Each run starts the program fresh and watches the X server: the program's top-level windows
// (children of the root window) as they are created, moved and mapped. A window counts as
// painted once at least half of its pixels that no other window covers differ from the black
// root behind it: Qt maps its windows without a background, so until the program has drawn, a
// window shows the root. The DAMAGE extension tells when to look: after every batch of drawing
// into a mapped window not yet painted, its pixels are read back. (The server reports damage
// for the map itself too, so damage alone does not tell that the program has drawn.)
//
// The program is ready when it has as many top-level windows mapped and painted as it shows
// (valtrune 2, the minimal window 1); the time from just before the fork to the event that
// completes this is the start-up time. The program is then killed, and the next run waits
// until its windows are gone. The two programs take turns, so that whatever else the machine
// does falls on both alike.
//
// Runs on the X server that DISPLAY names and paints its root black: meant for a server of its
// own (run_startup_bench.sh starts an Xvfb for it), with no window manager.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../cpu_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---- The DAMAGE extension, spoken directly over xcb (its own client library is not needed
// for two requests and one event) ----

xcb_extension_t damageExtension = {"DAMAGE", 0};
constexpr std::uint8_t kDamageQueryVersion = 0;
constexpr std::uint8_t kDamageCreate = 1;
constexpr std::uint8_t kDamageNotify = 0;
constexpr std::uint8_t kReportRawRectangles = 0;  // an event for every drawing operation

struct DamageQueryVersionRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t majorVersion, minorVersion;
};

struct DamageQueryVersionReply {
    std::uint8_t responseType, pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t majorVersion, minorVersion;
    std::uint8_t pad1[16];
};

struct DamageCreateRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t damage, drawable;
    std::uint8_t level, pad[3];
};

struct DamageNotifyEvent {
    std::uint8_t responseType, level;
    std::uint16_t sequence;
    std::uint32_t drawable, damage;
};

// xcb fills in the opcodes and the length; it needs two spare entries before the vector.
unsigned SendRequest(xcb_connection_t* c, int flags, std::uint8_t opcode, bool isVoid, void* data,
                     std::size_t size) {
    iovec parts[3] = {};
    parts[2].iov_base = data;
    parts[2].iov_len = size;
    xcb_protocol_request_t request = {1, &damageExtension, opcode, std::uint8_t(isVoid ? 1 : 0)};
    return xcb_send_request(c, flags, parts + 2, &request);
}

// ---- Watching the display ----

struct TopLevel {
    std::int16_t x = 0, y = 0;
    std::uint16_t width = 0, height = 0;
    bool mapped = false;
    bool damaged = false;  ///< drawn into since its pixels were last read
    bool painted = false;
    bool destroyed = false;
};

class Display {
  public:
    bool Open() {
        int screenNumber = 0;
        c_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c_)) {
            std::fprintf(stderr, "startup_bench: cannot open the display \"%s\"\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        screenWidth_ = it.data->width_in_pixels;
        screenHeight_ = it.data->height_in_pixels;
        // A black root: what an unpainted window shows.
        black_ = it.data->black_pixel;
        xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &black_);
        xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie =
            xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* e = xcb_request_check(c_, cookie)) {
            std::fprintf(stderr, "startup_bench: cannot watch the root window (error %d)\n",
                         e->error_code);
            std::free(e);
            return false;
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &damageExtension);
        if (!ext || !ext->present) {
            std::fprintf(stderr, "startup_bench: the X server has no DAMAGE extension\n");
            return false;
        }
        damageEvent_ = ext->first_event + kDamageNotify;
        // The server takes no other damage request before the version is agreed.
        DamageQueryVersionRequest q = {0, 0, 0, 1, 1};
        xcb_generic_error_t* error = nullptr;
        auto* reply = static_cast<DamageQueryVersionReply*>(xcb_wait_for_reply(
            c_, SendRequest(c_, XCB_REQUEST_CHECKED, kDamageQueryVersion, false, &q, sizeof q),
            &error));
        if (!reply) {
            std::fprintf(stderr, "startup_bench: DAMAGE version query failed\n");
            std::free(error);
            return false;
        }
        std::free(reply);
        return true;
    }

    ~Display() {
        if (c_) xcb_disconnect(c_);
    }

    /// Forgets the windows of the previous run.
    void Clear() { windows_.clear(); }

    /// Top-level windows that are mapped, and those mapped and painted.
    int Mapped() const {
        return Count([](const TopLevel& w) { return w.mapped; });
    }
    int Ready() const {
        return Count([](const TopLevel& w) { return w.mapped && w.painted; });
    }
    int Alive() const {
        return Count([](const TopLevel& w) { return !w.destroyed; });
    }

    /// Waits up to `until` for events and handles those that came; false when none came.
    bool Wait(Clock::time_point until) {
        xcb_flush(c_);
        if (!Handle()) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            pollfd p = {xcb_get_file_descriptor(c_), POLLIN, 0};
            const int ms =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            if (poll(&p, 1, ms) <= 0) return false;
            if (!Handle()) return false;
        }
        lastEvents_ = Clock::now();
        for (auto& [id, w] : windows_) {
            if (w.damaged && w.mapped && !w.painted) w.painted = Painted(id, w);
            w.damaged = false;
        }
        return true;
    }

    /// When the events that the last successful Wait handled had come.
    Clock::time_point LastEvents() const { return lastEvents_; }

    bool Broken() const { return xcb_connection_has_error(c_) != 0; }

  private:
    struct Rect {
        int x0, y0, x1, y1;  ///< right and bottom excluded
    };

    /// The rectangles of the window's own coordinates that mapped windows above it cover.
    std::vector<Rect> Covering(xcb_window_t id, const TopLevel& w) {
        std::vector<Rect> covered;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (!tree) return covered;
        const xcb_window_t* children = xcb_query_tree_children(tree);  // bottom to top
        const int n = xcb_query_tree_children_length(tree);
        bool above = false;
        for (int i = 0; i < n; ++i) {
            if (children[i] == id) {
                above = true;
                continue;
            }
            const auto it = windows_.find(children[i]);
            if (!above || it == windows_.end() || !it->second.mapped) continue;
            const TopLevel& o = it->second;
            covered.push_back({o.x - w.x, o.y - w.y, o.x - w.x + o.width, o.y - w.y + o.height});
        }
        std::free(tree);
        return covered;
    }

    /// At least half of the window's pixels that are on the screen and not covered by another
    /// of the program's windows are not black.
    bool Painted(xcb_window_t id, const TopLevel& w) {
        const int x0 = std::max(0, -int{w.x}), y0 = std::max(0, -int{w.y});
        const int x1 = std::min(int{w.width}, screenWidth_ - w.x);
        const int y1 = std::min(int{w.height}, screenHeight_ - w.y);
        if (x1 <= x0 || y1 <= y0) return false;
        const std::vector<Rect> covered = Covering(id, w);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, id, x0, y0, x1 - x0, y1 - y0, 0x00ffffff),
            nullptr);
        if (!image) return false;  // unmapped again, or gone
        const std::uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        // 24 and 32 bits deep screens keep a pixel in 4 bytes, rows unpadded beyond that.
        const int bytesPerPixel = image->depth >= 24 ? 4 : 2;
        const int width = x1 - x0, height = y1 - y0;
        long coloured = 0, visible = 0;
        if (length >= width * height * bytesPerPixel) {
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const bool hidden = std::any_of(covered.begin(), covered.end(), [&](Rect r) {
                        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    });
                    if (hidden) continue;
                    std::uint32_t v = 0;
                    std::memcpy(&v, data + ((y - y0) * width + (x - x0)) * bytesPerPixel,
                                bytesPerPixel);
                    ++visible;
                    coloured += v != black_;
                }
            }
        }
        std::free(image);
        return visible > 0 && coloured * 2 >= visible;
    }

    template <class F>
    int Count(F f) const {
        int n = 0;
        for (const auto& [id, w] : windows_)
            n += f(w) ? 1 : 0;
        return n;
    }

    bool Handle() {
        bool any = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            any = true;
            const std::uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* ev = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (ev->parent == root_) {
                    TopLevel& w = windows_[ev->window] = TopLevel{};
                    w.x = ev->x;
                    w.y = ev->y;
                    w.width = ev->width;
                    w.height = ev->height;
                    DamageCreateRequest r = {
                        0, 0, 0, xcb_generate_id(c_), ev->window, kReportRawRectangles, {}};
                    SendRequest(c_, 0, kDamageCreate, true, &r, sizeof r);
                    xcb_flush(c_);
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                if (auto it = windows_.find(ev->window); it != windows_.end()) {
                    it->second.x = ev->x;
                    it->second.y = ev->y;
                    it->second.width = ev->width;
                    it->second.height = ev->height;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (auto it = windows_.find(ev->window); it != windows_.end())
                    it->second.mapped = true;
            } else if (type == XCB_UNMAP_NOTIFY) {
                auto* ev = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
                if (auto it = windows_.find(ev->window); it != windows_.end())
                    it->second.mapped = false;
            } else if (type == XCB_DESTROY_NOTIFY) {
                auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
                if (auto it = windows_.find(ev->window); it != windows_.end())
                    it->second.destroyed = true;
            } else if (type == damageEvent_) {
                auto* ev = reinterpret_cast<DamageNotifyEvent*>(e);
                if (auto it = windows_.find(ev->drawable); it != windows_.end())
                    it->second.damaged = true;
            }
            // Errors (type 0) can only be damage requests on windows already gone: ignored.
            std::free(e);
        }
        return any;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    std::uint32_t black_ = 0;
    Clock::time_point lastEvents_{};
    std::uint8_t damageEvent_ = 0;
    std::map<xcb_window_t, TopLevel> windows_;
};

// ---- Runs ----

struct Program {
    std::string name;
    std::string path;
    int windows;                  ///< top-level windows it shows
    std::vector<double> shown;    ///< ms until every window is mapped
    std::vector<double> painted;  ///< ms until every window is mapped and painted
};

bool verbose = false;

pid_t Start(const Program& p) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!verbose) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    execl(p.path.c_str(), p.path.c_str(), static_cast<char*>(nullptr));
    std::perror(p.path.c_str());
    _exit(127);
}

/// One start of `p`; false when it did not become ready in time.
bool RunOnce(Display& display, Program& p, bool record, std::chrono::milliseconds timeout) {
    display.Clear();
    const auto t0 = Clock::now();
    const pid_t pid = Start(p);
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    const auto deadline = t0 + timeout;
    Clock::time_point shown{}, painted{};
    bool exited = false;
    while (painted == Clock::time_point{} && !exited && !display.Broken() &&
           Clock::now() < deadline) {
        // Woken by the display's events; now and then to see whether the program still runs.
        if (display.Wait(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)))) {
            const auto t = display.LastEvents();
            if (shown == Clock::time_point{} && display.Mapped() >= p.windows) shown = t;
            if (display.Ready() >= p.windows) painted = t;
        }
        exited = waitpid(pid, nullptr, WNOHANG) == pid;
    }
    const bool ready = painted != Clock::time_point{};
    if (!ready) {
        std::fprintf(stderr, "startup_bench: %s %s (mapped %d of %d windows, painted %d)\n",
                     p.name.c_str(), exited ? "exited before it was ready" : "timed out",
                     display.Mapped(), p.windows, display.Ready());
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The server destroys a killed client's windows once it notices the closed connection.
    const auto gone = Clock::now() + std::chrono::seconds(5);
    while (display.Alive() > 0 && Clock::now() < gone)
        display.Wait(gone);

    if (!ready) return false;
    if (record) {
        p.shown.push_back(Ms(shown - t0));
        p.painted.push_back(Ms(painted - t0));
    }
    if (verbose)
        std::printf("%-16s shown %7.1f ms, painted %7.1f ms\n", p.name.c_str(), Ms(shown - t0),
                    Ms(painted - t0));
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void Usage() {
    std::fprintf(stderr,
                 "usage: startup_bench [--runs N] [--warmup N] [--timeout-ms T] [--verbose]\n"
                 "                     [--valtrune PATH] [--minimal PATH]\n"
                 "Times both programs N times each, alternately, on the display in DISPLAY.\n");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20, warmup = 1;
    std::chrono::milliseconds timeout{20000};
    Program minimal{"minimal_window", VALTRUNE_MINIMAL_WINDOW_PATH, 1, {}, {}};
    Program valtrune{"valtrune", VALTRUNE_PROGRAM_PATH, 2, {}, {}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--runs" && hasValue)
            runs = std::atoi(argv[++i]);
        else if (a == "--warmup" && hasValue)
            warmup = std::atoi(argv[++i]);
        else if (a == "--timeout-ms" && hasValue)
            timeout = std::chrono::milliseconds(std::atoi(argv[++i]));
        else if (a == "--valtrune" && hasValue)
            valtrune.path = argv[++i];
        else if (a == "--minimal" && hasValue)
            minimal.path = argv[++i];
        else if (a == "--verbose")
            verbose = true;
        else {
            Usage();
            return 2;
        }
    }
    if (runs < 1 || warmup < 0) {
        Usage();
        return 2;
    }
    Display display;
    if (!display.Open()) return 1;

    for (int i = 0; i < warmup; ++i)
        for (Program* p : {&minimal, &valtrune})
            if (!RunOnce(display, *p, false, timeout)) return 1;
    for (int i = 0; i < runs; ++i)
        for (Program* p : {&minimal, &valtrune})
            if (!RunOnce(display, *p, true, timeout)) return 1;

    std::printf("%s, start-up on DISPLAY=%s, %d runs each, alternating (%d warm-up each)\n",
                CpuModel().c_str(), std::getenv("DISPLAY"), runs, warmup);
    std::printf("%-16s %14s %14s %14s %14s\n", "", "painted median", "painted min", "mapped median",
                "mapped min");
    for (const Program* p : {&minimal, &valtrune})
        std::printf("%-16s %11.1f ms %11.1f ms %11.1f ms %11.1f ms\n", p->name.c_str(),
                    Median(p->painted), Min(p->painted), Median(p->shown), Min(p->shown));
    std::printf("valtrune / minimal_window, painted: median %.2f, min %.2f (target at most 1.30)\n",
                Median(valtrune.painted) / Median(minimal.painted),
                Min(valtrune.painted) / Min(minimal.painted));
    std::printf("valtrune / minimal_window, mapped:  median %.2f, min %.2f\n",
                Median(valtrune.shown) / Median(minimal.shown),
                Min(valtrune.shown) / Min(minimal.shown));
    return 0;
}
