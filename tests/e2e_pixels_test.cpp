// The title page and the menu on xterm (sixel) and kitty under Xvfb, pixel for pixel the frame.
//
// Each case starts its own Xvfb, a terminal window running the program, types to the window
// through XTEST, and once a screen has settled compares the window's picture with the frame the
// same drawing calls make in this process, scaled by the scale the window's size calls for. The
// pictures and their differences are left under the artifacts directory for a person to see.
//
// The mode is chosen by hand (EQUIPDB_GRAPHICS) but in one kitty case, and both terminals tell
// their pty the window's pixels, so the program waits for no answer of a terminal that a loaded
// machine may give late. The one case that asks kitty what it can do waits for its screens to
// settle like the others: an answer that comes late shows the screen up again in pixels.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "shell/shell.h"
#include "support/imagedecode.h"
#include "support/png.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/xsession.h"

namespace {
namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;
using frame = std::vector<std::uint8_t>;  // palette numbers, gfx::W x gfx::H

constexpr int TOLERANCE = 4;      // per colour channel: sixel colours travel as whole percents
constexpr int MAX_BORDER = 16;    // the image's corner lies within this of the window's corner
constexpr int SCREEN_MS = 60000;  // for a screen to settle showing what it should
constexpr int WINDOW_MS = 60000;  // for the terminal's window to appear
constexpr int ROOT_W = 2000, ROOT_H = 1500;
// The font kitty's cells are measured in below, so the window sizes choose the scale wanted.
constexpr const char* KITTY_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// ---- the frames, drawn here as the program draws them --------------------------------------
frame snapshot() {
    const auto px = gfx::pixels();
    return frame(px.begin(), px.end());
}

void start_frame() {
    gfx::reset();
    int driver = 0, mode = 0;
    gfx::initgraph(&driver, &mode, "");
}

frame title_frame() {
    start_frame();
    titul_page();
    return snapshot();
}

// The menu's labels as the program sets them, after `moves` down-arrows from the first item:
// every label, the first highlighted, then each move redraws the label left and the one reached.
frame menu_frame(int moves) {
    constexpr int LEFT = 50, STEP = 50, SIZE = 30;
    start_frame();
    gfx::settextstyle(gfx::SMALL_FONT, gfx::HORIZ_DIR, SIZE);
    for (int j = 1; j <= 6; ++j) {
        gfx::setcolor(j == 1 ? gfx::GREEN : gfx::WHITE);
        gfx::outtextxy(LEFT, STEP * j, e2e::MENU_ITEMS[j - 1]);
    }
    for (int w = 1; w <= moves; ++w) {
        gfx::setcolor(gfx::WHITE);
        gfx::outtextxy(LEFT, STEP * w, e2e::MENU_ITEMS[w - 1]);
        gfx::setcolor(gfx::GREEN);
        gfx::outtextxy(LEFT, STEP * (w + 1), e2e::MENU_ITEMS[w]);
    }
    return snapshot();
}

// ---- comparing a picture with a frame ------------------------------------------------------
struct verdict {
    std::string error;     // the picture could not be taken
    bool settled = false;  // two pictures in a row were the same
    long differ = -1;      // pixels of the scaled frame's area that differ; -1: it does not fit
    int x = 0, y = 0;      // where the frame's top-left is in the picture
    decode::image shot;
};

const std::uint8_t* pixel(const decode::image& img, int x, int y) {
    return img.rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.w) +
                             static_cast<std::size_t>(x)) *
                                3;
}

bool near(const std::uint8_t* got, const gfx::rgb& want) {
    return std::abs(got[0] - want.r) <= TOLERANCE && std::abs(got[1] - want.g) <= TOLERANCE &&
           std::abs(got[2] - want.b) <= TOLERANCE;
}

const gfx::rgb& shade(const frame& f, int x, int y) {
    return gfx::palette[f[static_cast<std::size_t>(y * gfx::W + x)] & 0x0F];
}

// Finds the frame's top-left among the offsets a border or padding can give, by the frame's
// inked pixels (one terminal pixel for each), then counts every differing pixel of the area.
void compare(verdict& v, const frame& f, int s) {
    const decode::image& shot = v.shot;
    const int w = gfx::W * s, h = gfx::H * s;
    v.differ = -1;
    if (shot.w < w || shot.h < h) return;
    std::vector<int> ink;
    for (int k = 0; k < gfx::W * gfx::H; ++k)
        if (f[static_cast<std::size_t>(k)] != gfx::BLACK) ink.push_back(k);
    long best = -1;
    for (int oy = 0; oy <= std::min(MAX_BORDER, shot.h - h); ++oy)
        for (int ox = 0; ox <= std::min(MAX_BORDER, shot.w - w); ++ox) {
            long miss = 0;
            for (int k : ink) {
                const int x = k % gfx::W, y = k / gfx::W;
                if (!near(pixel(shot, ox + x * s, oy + y * s), shade(f, x, y)))
                    if (++miss >= best && best >= 0) break;
            }
            if (best < 0 || miss < best) best = miss, v.x = ox, v.y = oy;
        }
    v.differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v.differ += !near(pixel(shot, v.x + x, v.y + y), shade(f, x / s, y / s));
}

// Pictures of the window until two in a row agree and show the frame, or the time runs out;
// the verdict on the last picture.
verdict wait_for_screen(const xs::xserver& x, const xs::window& win, const frame& f, int s) {
    const auto until = steady::now() + std::chrono::milliseconds(SCREEN_MS);
    verdict v;
    decode::image prev = xs::screenshot(x, win, v.error);
    for (;;) {
        v.shot = xs::screenshot(x, win, v.error);
        if (v.shot.w == 0) return v;
        v.settled = v.shot.w == prev.w && v.shot.h == prev.h && v.shot.rgb == prev.rgb;
        const bool late = steady::now() >= until;
        if (v.settled || late) {
            compare(v, f, s);
            if ((v.settled && v.differ == 0) || late) return v;
        }
        prev = std::move(v.shot);
    }
}

// The scaled frame's area: the frame dimmed where the picture agrees, pure red where not.
decode::image diff_picture(const verdict& v, const frame& f, int s) {
    decode::image d;
    d.w = gfx::W * s;
    d.h = gfx::H * s;
    d.rgb.resize(static_cast<std::size_t>(d.w) * static_cast<std::size_t>(d.h) * 3);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            const gfx::rgb& want = shade(f, x / s, y / s);
            std::uint8_t* out = d.rgb.data() + (static_cast<std::size_t>(y) * d.w + x) * 3;
            if (near(pixel(v.shot, v.x + x, v.y + y), want)) {
                out[0] = want.r / 3, out[1] = want.g / 3, out[2] = want.b / 3;
            } else {
                out[0] = 255, out[1] = 0, out[2] = 0;
            }
        }
    return d;
}

// When the picture is the frame at another scale than the one expected, a note saying so.
std::string other_scale(verdict v, const frame& f, int expected) {
    for (int s = 1; s <= 4; ++s) {
        if (s == expected) continue;
        compare(v, f, s);
        if (v.differ == 0) return "; the window shows the frame at scale " + std::to_string(s);
    }
    return "";
}

// ---- the terminals -------------------------------------------------------------------------
struct terminal_case {
    const char* name;               // the test's name and the artifacts' prefix
    const char* mode;               // EQUIPDB_GRAPHICS, or none: the terminal is asked
    int scale;                      // what the window's size should make the program choose
    const char* cls;                // the window's class, to find it
    std::vector<xs::tool> needs;    // the terminal and what it needs besides
    std::vector<std::string> argv;  // the terminal and its options; the command follows
    std::vector<std::string> env;
};

void PrintTo(const terminal_case& c, std::ostream* os) { *os << c.name; }

// Kitty with nothing of a user's configuration, a window of a size in pixels, the cells at its
// top-left corner rather than centred in it; its OpenGL drawn by Mesa's software renderer.
std::vector<std::string> kitty(int width, int height, int points) {
    const std::vector<std::string> options = {
        "font_family=DejaVu Sans Mono",
        "font_size=" + std::to_string(points),
        "initial_window_width=" + std::to_string(width),
        "initial_window_height=" + std::to_string(height),
        "remember_window_size=no",
        "placement_strategy=top-left",
        "linux_display_server=x11",
        "cursor_blink_interval=0",
        "enable_audio_bell=no",
    };
    std::vector<std::string> argv = {"kitty", "--config", "NONE"};
    for (const std::string& o : options) argv.insert(argv.end(), {"-o", o});
    return argv;
}
const std::vector<xs::tool> KITTY_NEEDS = {{"kitty", "kitty"}, {KITTY_FONT, "fonts-dejavu-core"}};
const std::vector<std::string> KITTY_ENV = {"LIBGL_ALWAYS_SOFTWARE=1"};

// xterm's default font is 6x13: 120x40 cells are 720x520 pixels, room for 640x480 above the
// last row and not for twice that; 240x90 are 1440x1170, room for 1280x960 and not three times.
// Kitty's cells in DejaVu Sans Mono are 8x17 at 10 points, 16x32 at 20: 760x560 pixels are 95x32
// cells, 1400x1080 at 20 points 87x33, each with a cell's height or more to spare either way.
const terminal_case CASES[] = {
    {"XtermSixelScale1",
     "sixel",
     1,
     "xterm",
     {{"xterm", "xterm"}},
     {"xterm", "-ti", "vt340", "-geometry", "120x40", "-e"},
     {}},
    {"XtermSixelScale2",
     "sixel",
     2,
     "xterm",
     {{"xterm", "xterm"}},
     {"xterm", "-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 2000x2000", "-geometry", "240x90",
      "-e"},
     {}},
    {"KittyScale1", "kitty", 1, "kitty", KITTY_NEEDS, kitty(760, 560, 10), KITTY_ENV},
    {"KittyDetectedScale2", nullptr, 2, "kitty", KITTY_NEEDS, kitty(1400, 1080, 20), KITTY_ENV},
};

// The program the terminal runs, found by the pid its starting shell leaves in a file: it is
// in a session of its own on the terminal's pty, out of reach of the terminal's group.
class program_guard {
   public:
    explicit program_guard(fs::path pidfile) : pidfile_(std::move(pidfile)) {}
    ~program_guard() {
        std::ifstream in(pidfile_);
        pid_t pid = 0;
        if (!(in >> pid) || pid <= 0) return;
        // Only while that pid is still the program, not some later process given the number.
        std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
        std::string first;
        std::getline(cmd, first, '\0');
        if (first == EQUIPDB_BIN) ::kill(pid, SIGKILL);
    }
    program_guard(const program_guard&) = delete;
    program_guard& operator=(const program_guard&) = delete;

   private:
    fs::path pidfile_;
};

class Pixels : public ::testing::TestWithParam<terminal_case> {
   protected:
    fs::path artifact(const std::string& what) const {
        return fs::path(EQUIPDB_ARTIFACTS) / "pixels" / (std::string(GetParam().name) + "-" + what);
    }

    // Waits for the screen, leaves its picture and the difference, and requires every pixel of
    // the scaled frame to match; the frame's corner must be where the last screen had it.
    void check_screen(const char* what, const frame& f) {
        const int s = GetParam().scale;
        verdict v = wait_for_screen(*x_, win_, f, s);
        ASSERT_EQ(v.error, "");
        const fs::path shot = artifact(std::string(what) + ".png"),
                       diff = artifact(std::string(what) + "-diff.png");
        write_png(shot.string(), v.shot);
        if (v.differ >= 0) write_png(diff.string(), diff_picture(v, f, s));
        const long area = static_cast<long>(gfx::W) * gfx::H * s * s;
        std::cout << "[ pixels   ] " << GetParam().name << " " << what << ": " << v.differ << " of "
                  << area << " pixels differ, frame at +" << v.x << "+" << v.y
                  << (v.settled ? "" : " (never settled)") << "\n";
        RecordProperty(std::string(what) + "_differing_pixels", std::to_string(v.differ));
        ASSERT_GE(v.differ, 0) << what << ": the window (" << v.shot.w << "x" << v.shot.h
                               << ") is smaller than the frame at scale " << s << "; see " << shot;
        ASSERT_EQ(v.differ, 0) << what << ": see " << shot << " and " << diff
                               << (v.settled ? "" : "; the screen never settled")
                               << other_scale(v, f, s);
        if (corner_x_ >= 0) {
            EXPECT_EQ(v.x, corner_x_) << what;
            EXPECT_EQ(v.y, corner_y_) << what;
        }
        corner_x_ = v.x;
        corner_y_ = v.y;
    }

    void keys(const std::vector<std::string>& args) {
        std::string error;
        ASSERT_TRUE(xs::xdotool(*x_, win_, args, error)) << error;
    }

    std::unique_ptr<xs::xserver> x_;
    xs::window win_;
    int corner_x_ = -1, corner_y_ = -1;
};

TEST_P(Pixels, TitleAndMenuAreTheFrame) {
    const terminal_case& c = GetParam();
    std::vector<xs::tool> needs = {
        {"Xvfb", "xvfb"}, {"xdotool", "xdotool"}, {"import", "imagemagick"}};
    needs.insert(needs.end(), c.needs.begin(), c.needs.end());
    ASSERT_TRUE(xs::have(needs));
    const frame title = title_frame(), menu_first = menu_frame(0), menu_third = menu_frame(2);
    fs::create_directories(artifact("").parent_path());

    e2e::sandbox box, scratch;
    x_ = std::make_unique<xs::xserver>(ROOT_W, ROOT_H, artifact("xvfb.log"));
    // The terminal starts a shell that leaves its pid and becomes the program.
    std::vector<std::string> argv = c.argv;
    argv.insert(argv.end(), {"/bin/sh", "-c", "echo $$ >\"$1\" && exec \"$0\"", EQUIPDB_BIN,
                             scratch.at("pid").string()});
    std::vector<std::string> env = c.env;
    env.insert(
        env.end(),
        {"LC_ALL=C.UTF-8", c.mode ? std::string("EQUIPDB_GRAPHICS=") + c.mode : "EQUIPDB_GRAPHICS",
         "COLORTERM", "NO_COLOR", "WINDOWID", "KITTY_WINDOW_ID", "KITTY_PID", "KITTY_LISTEN_ON"});
    // Declared after the server, so they end before it; the program before its terminal.
    xs::process terminal(argv, x_->env(env), box.dir, artifact("terminal.log"));
    program_guard program(scratch.at("pid"));

    const auto found = xs::find_window(*x_, c.cls, WINDOW_MS);
    ASSERT_TRUE(found) << "no " << c.cls << " window came up; see " << artifact("terminal.log");
    win_ = *found;

    ASSERT_NO_FATAL_FAILURE(check_screen("title", title));
    ASSERT_NO_FATAL_FAILURE(keys({"key", "k"}));  // leaves the title page
    ASSERT_NO_FATAL_FAILURE(keys({"type", "--delay", "20", "1 t.db"}));
    ASSERT_NO_FATAL_FAILURE(keys({"key", "Return", "k"}));  // the name, then the key after "ok"
    ASSERT_NO_FATAL_FAILURE(check_screen("menu", menu_first));
    ASSERT_NO_FATAL_FAILURE(keys({"key", "Down", "Down"}));
    ASSERT_NO_FATAL_FAILURE(check_screen("menu-third", menu_third));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Pixels, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<terminal_case>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
