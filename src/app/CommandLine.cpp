/*
 * Turns the program's arguments into an Options value, or into false with a reason in error, and
 * builds the help text. parseCommandLine walks the arguments once from left to right: flags
 * without a value are settled first, every other flag takes the argument after it. Sizes and frame
 * counts pass through the strict number reader parseLong, the other values are stored as text. The
 * help text is written by hand and repeats the flags, ranges and defaults, so it has to change
 * together with them.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

namespace app {

namespace {

// Accepts the text only when from_chars uses all of it as a decimal number that fits a long. "12"
// gives 12, while "12a", "+5", " 7" and an empty text are refused. out is written only on success.
bool parseLong(std::string_view text, long& out) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    out = value;
    return true;
}

// "WxH" with both sides from 1 to 8192.
bool parseSize(std::string_view text, int& width, int& height) {
    // Splits at the first 'x': "600x854" gives 600 and 854. In "1x2x3" the second part is "2x3",
    // which parseLong refuses because it stops at the 'x'.
    const std::size_t x = text.find('x');
    long w = 0;
    long h = 0;
    // The npos test comes first, because the substr calls below need a real position. The range is
    // checked while the sides are still long, so the casts to int lose nothing.
    if (x == std::string_view::npos || !parseLong(text.substr(0, x), w) ||
        !parseLong(text.substr(x + 1), h) || w < 1 || h < 1 || w > 8192 || h > 8192) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

bool parseCommandLine(int argc, const char* const* argv, Options& options, std::string& error) {
    // Starts at 1 because argv[0] is the program's name. When a flag fails, options keeps whatever
    // the earlier ones set. A repeated flag overwrites its earlier value.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Flags without a value must be handled before the check for a following argument, or
        // "--headless" in last place would be refused. Help does not end the loop, so a bad flag
        // after it still gives an error.
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--headless") {
            options.headless = true;
            continue;
        }
        // This runs before the flag's name is looked up, so a lone "--foo" in last place is
        // reported as needing a value, and "foo" as an unknown argument.
        if (i + 1 >= argc) {
            error = flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown argument " + flag;
            return false;
        }
        // Takes the next argument whatever it looks like and moves i past it, so a value may
        // itself begin with "--".
        const std::string value = argv[++i];
        if (flag == "--size") {
            if (!parseSize(value, options.width, options.height)) {
                error = "--size wants WxH, each from 1 to 8192 (e.g. 600x854), not " + value;
                return false;
            }
        } else if (flag == "--side") {
            if (value != "left" && value != "right") {
                error = "--side wants left or right, not " + value;
                return false;
            }
            options.side = value;
        } else if (flag == "--user") {
            options.user = value;
        } else if (flag == "--password") {
            options.password = value;
        } else if (flag == "--push-message") {
            options.pushMessage = value;
        } else if (flag == "--script") {
            options.scriptFile = value;
        } else if (flag == "--screenshot-dir") {
            options.screenshotDir = value;
        } else if (flag == "--frames") {
            // parseLong stores the number before the range test, so options.frames can hold 0 or
            // less when this returns false.
            if (!parseLong(value, options.frames) || options.frames < 1) {
                error = "--frames wants a positive whole number, not " + value;
                return false;
            }
        } else {
            error = "unknown flag " + flag + " (see --help)";
            return false;
        }
    }
    return true;
}

std::string usage(const std::string& program) {
    return "usage: " + program + R"( [flags]

Plays Brenvia in a window, or headless with a fixed 1/60 s step.

  --headless             no window and no sound; frames are drawn offscreen
  --size WxH             window (or headless frame) size in pixels, default 600x854; the window
                         can be resized and maximised, the game keeps its shape in it
  --side left|right      open the window in that half of the display (two players side by side)
  --user ID              the development player the Facebook login signs in
  --password TEXT        that player's password (others on this machine may see a flag;
                         BRENVIA_PASSWORD they do not); else the one of the password seed
                         file BRENVIA_PASSWORDS_FILE (default
                         ~/.local/share/brenvia/dev-passwords.json)
  --push-message JSON    start as if opened from this push notification
  --script FILE          run the steps of FILE (see below); a failed step ends with status 1
  --screenshot-dir DIR   where "screenshot" steps write, default ./screenshots
  --frames N             end after N frames
  --help                 this text

Script steps, one a line ("#" starts a comment; waits give up after 30 s unless a time is given;
a failed step writes DIR/failed_line_N.png):
  tap NAME/NAME/...        tap the widget (or node) at that name path
  tap NAME @ ROW           tap the node of that name beside the shown text ROW
  tap-text TEXT [@ ROW]    tap the shown TEXT (with ROW: the one beside the shown ROW)
  locate PATH [@ ROW]      print where a pointer taps that node: brenvia: at PATH X Y (window
                           pixels from the top left); locate-text TEXT [@ ROW] for a shown text
  scroll-to TEXT [@ ROW]   drag the list holding the shown TEXT until it is in view
  back                     press the back key (Escape, Backspace or the mouse's back button)
  wait-screen TYPE [S]     until a screen of that type runs (LoginState, MainMenuState, ...)
  wait-text TEXT [S]       until a shown text contains TEXT
  wait-no-text TEXT [S]    until no shown text contains TEXT
  wait-widget PATH [S]     until the node (widget, sprite, label) at that name path is shown
  expect PATH "TEXT" [S]   until a text inside the node at that name path reads TEXT
  measure-frames SCREEN N  headless: print the median and slowest frame of N frames of SCREEN
  check-layout             fail naming each text outside its panel or the visible area,
                           each pair of overlapping texts, each covered button
  print PATH               write the texts inside that node: brenvia: texts PATH [...]
  sleep S                  let S seconds pass
  screenshot NAME          write DIR/NAME.png
  login-as ID              the next Facebook login signs in that development player
  push JSON                a push message arrives now

Settings keep their BRENVIA_<NAME> environment overrides (BRENVIA_GAME_SERVER_HOST,
BRENVIA_GAME_SERVER_PORT, BRENVIA_GRAPH_BASE, BRENVIA_PUSH_PORT, BRENVIA_CONNECTION_CHECK_URL,
BRENVIA_NONCE_SEED, BRENVIA_LOCAL_USER, ...).
)";
}

} // namespace app
