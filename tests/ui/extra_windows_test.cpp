// The About window and the two timed windows (surprise, dedication) through
// real GUI frames: content and order, textures and their lifetime, the timed
// windows' life, the close paths and what happens when a picture cannot be
// decoded.
#include "app/widgets/status_line.h"
#include "app/widgets/timed_window.h"
#include "app/widgets/top_bar.h"
#include "shell/shell.h"
#include "ui/harness.h"
#include "utils/embedded.h"
#include "utils/image.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <vector>

namespace fok {
namespace {

using namespace test;

constexpr const char* k_dedication_text =
    "Das hier ist für einen ganz besonderen Menschen der am 21.06.2025 'ja' zu mir gesagt hat. Ich liebe dich mein "
    "Mirelchen 💖";
constexpr const char* k_description =
    "Dieses Programm wurde entwickelt, um die aktive Zeit von Fenstern zu verfolgen und Benutzern zu helfen, ihre "
    "Arbeitszeit effizient zu überwachen.";

const TraceItem* window_item(const UiHarness& ui, std::string_view title) {
    for (const auto& item : ui.drawn().items) {
        if (item.kind == TraceItem::Kind::window && item.text == title) return &item;
    }
    return nullptr;
}

// The size inside a window's frame: without the title bar and the padding on
// each side. The stated window sizes are sizes of this area, so that the
// 600-point picture fits its window.
ImVec2 content_size(const TraceItem& window) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title_bar = ImGui::GetIO().FontDefault->FontSize + style.FramePadding.y * 2.0f;
    return ImVec2(window.max.x - window.min.x - style.WindowPadding.x * 2.0f,
                  window.max.y - window.min.y - title_bar - style.WindowPadding.y * 2.0f);
}

std::vector<const TraceItem*> items_in(const UiHarness& ui, std::string_view window) {
    std::vector<const TraceItem*> out;
    const std::string name = gui_text(window);
    for (const auto& item : ui.drawn().items) {
        if (item.window == name && item.kind != TraceItem::Kind::window) out.push_back(&item);
    }
    return out;
}

// Clicks the widget with this text inside the given window (several windows
// have a "Schließen").
void click_in(UiHarness& ui, std::string_view window, std::string_view text) {
    ui.frame();
    const TraceItem* item = find_in(ui, window, text);
    ASSERT_NE(item, nullptr) << text << " in " << window;
    ui.click_at(centre(*item));
}

std::uint64_t nanos_of(Duration d) {
    return d.secs * Duration::k_nanos_per_sec + d.nanos;
}

// A step between clicks that keeps a rule's clicks inside its window.
Duration within_burst(const BurstRule& rule) {
    return Duration::from_nanos(nanos_of(rule.window) / (rule.clicks + 1));
}
// A pause that ends any burst under way, of either rule.
Duration past_the_bursts() {
    return checked_add(std::max(k_settings_burst.window, k_about_burst.window), Duration::from_secs(1));
}
// `k_timed_window_life` less `d`, and `num` / `den` of it.
Duration life_minus(Duration d) {
    return Duration::from_nanos(nanos_of(k_timed_window_life) - nanos_of(d));
}
Duration of_life(std::uint64_t num, std::uint64_t den) {
    return Duration::from_nanos(nanos_of(k_timed_window_life) * num / den);
}

// A burst of clicks on `button`; returns the instant of the last, when its
// window opens.
Instant fire(UiHarness& ui, const BurstRule& rule, const char* button) {
    for (std::uint32_t i = 0; i < rule.clicks; ++i) {
        if (i > 0) ui.fakes.clock.advance(within_burst(rule));
        ui.click(button);
    }
    return ui.fakes.clock.t;
}
// The clicks on "Einstellungen" that open the surprise.
Instant fire_surprise(UiHarness& ui) {
    return fire(ui, k_settings_burst, "Einstellungen");
}
// The clicks on "?" that open the dedication.
Instant fire_dedication(UiHarness& ui) {
    return fire(ui, k_about_burst, "?");
}

// Sets the fake clock to `at` and runs one frame.
void frame_at(UiHarness& ui, Instant at) {
    ui.fakes.clock.t = at;
    ui.frame();
}

std::size_t uploads_named(const UiHarness& ui, std::string_view name) {
    std::size_t n = 0;
    for (const auto& u : ui.fakes.textures.uploads) n += u.name == name;
    return n;
}

// Bytes the decoder refuses, and its error text for them.
struct BadBytes {
    const char* name;
    std::vector<unsigned char> bytes;
};

std::vector<BadBytes> bad_pictures(std::span<const unsigned char> real) {
    return {
        {"not an image", {'k', 'e', 'i', 'n', ' ', 'B', 'i', 'l', 'd'}},
        {"empty", {}},
        {"truncated PNG", std::vector<unsigned char>(real.begin(), real.begin() + 60)},
    };
}

std::string decoder_error(std::span<const unsigned char> bytes) {
    DecodeResult result = decode_image(bytes);
    const std::string* error = std::get_if<std::string>(&result);
    return error ? *error : std::string("(decoded)");
}

// ---------------------------------------------------------------- About

class About : public ::testing::Test {
protected:
    UiHarness ui;

    void SetUp() override {
        ui.frame();
        ui.click("?");
        ASSERT_TRUE(ui.app->show_about);
        ui.frame();
    }

    // The elements of the window in the order they must appear.
    std::vector<const TraceItem*> elements() const {
        const char* texts[] = {"Über Taktwerk",
                               "Autor: Korvell",
                               k_description,
                               "Kontakt:",
                               "Webseite: ",
                               FOK_MAKER_WEB_HOST,
                               "Unterstützen Sie uns:",
                               "Bitcoin (BTC) Spenden für einen guten Zweck bitte an:",
                               FOK_BTC_ADDRESS,
                               "btc_qr",
                               "Version: 1.1.1",
                               "Jahr: 2025"};
        std::vector<const TraceItem*> out;
        for (const char* t : texts) out.push_back(find_in(ui, "Über", t));
        return out;
    }
};

TEST_F(About, ElementsInOrderWithTheirGaps) {
    const auto e = elements();
    for (std::size_t i = 0; i < e.size(); ++i) ASSERT_NE(e[i], nullptr) << "element " << i;
    enum { heading, author, description, contact, web_label, web_link, support, btc_text, address, qr, version, year };

    // Nothing else in the window besides these twelve drawn items.
    EXPECT_EQ(items_in(ui, "Über").size(), e.size());

    // Top to bottom; the web label and its link share one row.
    for (std::size_t i = 1; i < e.size(); ++i) {
        if (i == web_link) continue;
        EXPECT_GE(e[i]->min.y, e[i - 1]->max.y) << e[i]->text;
    }
    EXPECT_EQ(e[web_link]->min.y, e[web_label]->min.y);
    EXPECT_GE(e[web_link]->min.x, e[web_label]->max.x);
    EXPECT_EQ(e[web_link]->kind, TraceItem::Kind::link);

    // Vertical distance from the bottom of one element to the top of the next.
    auto gap = [&](int above, int below) { return e[below]->min.y - e[above]->max.y; };
    const float normal = gap(author, description);
    for (auto [a, b] : {std::pair{contact, web_label}, {support, btc_text}, {btc_text, address}, {version, year}}) {
        EXPECT_FLOAT_EQ(gap(a, b), normal) << e[a]->text << " / " << e[b]->text;
    }
    // The stated gaps come on top of the normal spacing (an implementation
    // may add the item spacing once more around a spacer, no more).
    struct Gap {
        int above, below;
        float points;
    };
    const Gap gaps[] = {{heading, author, 10},
                        {description, contact, 10},
                        {web_label, support, 10},
                        {address, qr, 5},
                        {qr, version, 10}};
    for (const Gap& g : gaps) {
        SCOPED_TRACE(e[g.above]->text + " / " + e[g.below]->text);
        EXPECT_GE(gap(g.above, g.below), normal + g.points);
        EXPECT_LE(gap(g.above, g.below), normal + g.points + normal);
    }

    // Styles: the heading is larger than body text; the address is in its
    // own (monospace) font.
    EXPECT_GT(e[heading]->font_size, e[description]->font_size);
    EXPECT_NE(e[address]->font_size, e[description]->font_size);

    // The QR picture at 150 x 150.
    EXPECT_EQ(e[qr]->kind, TraceItem::Kind::image);
    EXPECT_FLOAT_EQ(e[qr]->max.x - e[qr]->min.x, 150.0f);
    EXPECT_FLOAT_EQ(e[qr]->max.y - e[qr]->min.y, 150.0f);

    // Default width 400.
    const TraceItem* w = window_item(ui, "Über");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(content_size(*w).x, 400.0f);
}

TEST_F(About, QrUploadedOncePerOpeningAndReleasedOnClose) {
    ASSERT_EQ(ui.fakes.textures.uploads.size(), 1u);
    EXPECT_EQ(ui.fakes.textures.uploads[0].name, "btc_qr");
    EXPECT_EQ(ui.fakes.textures.uploads[0].width, 168);
    EXPECT_EQ(ui.fakes.textures.uploads[0].height, 168);
    // Drawn in every frame from the one upload.
    for (int i = 0; i < 20; ++i) {
        ui.frame(1.0);
        ASSERT_NE(find_in(ui, "Über", "btc_qr"), nullptr) << "frame " << i;
        EXPECT_EQ(ui.fakes.textures.uploads.size(), 1u);
        EXPECT_EQ(ui.fakes.textures.live, 1);
    }

    // Released in the frame the window closes; nothing uploaded while closed.
    ui.click_close("Über");
    EXPECT_FALSE(ui.app->show_about);
    EXPECT_EQ(ui.fakes.textures.live, 0);
    for (int i = 0; i < 3; ++i) ui.frame();
    EXPECT_EQ(ui.fakes.textures.uploads.size(), 1u);
    EXPECT_EQ(ui.fakes.textures.live, 0);

    // Opened again: decoded and uploaded once more, for this opening.
    ui.fakes.clock.advance(past_the_bursts());
    ui.click("?");
    for (int i = 0; i < 5; ++i) ui.frame();
    EXPECT_NE(find_in(ui, "Über", "btc_qr"), nullptr);
    EXPECT_EQ(ui.fakes.textures.uploads.size(), 2u);
    EXPECT_EQ(ui.fakes.textures.live, 1);
}

TEST_F(About, LinkOpensTheMakersPageOnce) {
    EXPECT_TRUE(ui.fakes.url.opened.empty());
    ui.click(FOK_MAKER_WEB_HOST);
    ASSERT_EQ(ui.fakes.url.opened.size(), 1u);
    EXPECT_EQ(ui.fakes.url.opened[0], FOK_MAKER_WEB_URL);
    EXPECT_TRUE(ui.app->show_about);
    // Clicking the label beside it opens nothing.
    ui.click("Webseite: ");
    EXPECT_EQ(ui.fakes.url.opened.size(), 1u);
}

TEST_F(About, TitleBarClosesAndQuestionMarkReopensWithTheSameContent) {
    std::vector<std::string> before;
    for (const TraceItem* item : items_in(ui, "Über")) before.push_back(item->text);

    ui.click_close("Über");
    EXPECT_FALSE(ui.app->show_about);
    ui.frame();
    EXPECT_FALSE(ui.window_open("Über"));
    EXPECT_TRUE(items_in(ui, "Über").empty());

    // "?" again, well outside the burst window.
    ui.fakes.clock.advance(past_the_bursts());
    ui.click("?");
    EXPECT_TRUE(ui.app->show_about);
    EXPECT_TRUE(ui.window_open("Über"));
    std::vector<std::string> after;
    for (const TraceItem* item : items_in(ui, "Über")) after.push_back(item->text);
    EXPECT_EQ(after, before);
}

TEST_F(About, QuestionMarkWhileOpenKeepsItOpen) {
    ui.fakes.clock.advance(past_the_bursts());
    ui.click("?");
    EXPECT_TRUE(ui.app->show_about);
    EXPECT_TRUE(ui.window_open("Über"));
}

// ---------------------------------------------------------- About, scaled

// The About window shows everything down to its last line without a scroll
// bar: its height is its content's, the last line lies inside it, and the
// whole window lies inside the main window.
void expect_about_fits(const UiHarness& ui) {
    // What the toolkit laid out for it in the last frame.
    const ImGuiWindow* window = ImGui::FindWindowByName(gui_text("Über").c_str());
    ASSERT_NE(window, nullptr);
    const ImGuiWindow& w = *window;
    const TraceItem* last = find_in(ui, "Über", "Jahr: 2025");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(w.ScrollMax.y, 0.0f) << "the window scrolls";
    EXPECT_FALSE(w.ScrollbarY);
    EXPECT_GE(w.Size.y, w.ContentSize.y + w.WindowPadding.y * 2.0f + w.TitleBarHeight());
    EXPECT_LE(last->max.y, w.InnerClipRect.Max.y) << "the last line is cut";
    EXPECT_GE(last->min.y, w.InnerClipRect.Min.y);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_GE(w.Pos.y, 0.0f);
    EXPECT_LE(w.Pos.y + w.Size.y, display.y) << "the window runs out of the main window";
    EXPECT_LE(w.Pos.x + w.Size.x, display.x);
    // Still 400 points wide at this scale.
    EXPECT_FLOAT_EQ(w.Size.x, 400.0f * ui_scale() + w.WindowPadding.x * 2.0f);
}

struct Screen {
    const char* name;
    float scale;
    ImVec2 main_window;
};

// The main window as the program first makes it at each scale, and cut to
// nine tenths of a smaller screen (the 1280 x 800 test X server, a 1080p
// screen at 200 %).
const Screen k_screens[] = {
    {"100 %", 1.0f, ImVec2(k_first_window_width, k_first_window_height)},
    {"150 %", 1.5f, ImVec2(k_first_window_width * 1.5f, k_first_window_height * 1.5f)},
    {"150 % on 1280 x 800", 1.5f, ImVec2(k_first_window_width * 1.5f, 800 * 0.9f)},
    {"200 %", 2.0f, ImVec2(k_first_window_width * 2.0f, k_first_window_height * 2.0f)},
    {"200 % on 1920 x 1080", 2.0f, ImVec2(1920 * 0.9f, 1080 * 0.9f)},
};

TEST(AboutScaled, ShowsItsLastLineWithoutScrolling) {
    for (const Screen& screen : k_screens) {
        SCOPED_TRACE(screen.name);
        UiHarness ui(screen.main_window);
        set_ui_scale(screen.scale);
        ui.frame();
        ASSERT_FLOAT_EQ(ui_scale(), screen.scale);
        ui.click("?");
        ui.frame();
        expect_about_fits(ui);
        // And it stays so.
        for (int i = 0; i < 5; ++i) ui.frame(1.0);
        expect_about_fits(ui);
    }
}

// On Windows a move to a monitor of another scale changes the scale while
// the window is open: it is sized anew for the new text.
TEST(AboutScaled, FitsAgainAfterTheScaleChanges) {
    UiHarness ui(ImVec2(k_first_window_width * 2.0f, k_first_window_height * 2.0f));
    ui.frame();
    ui.click("?");
    ui.frame();
    expect_about_fits(ui);
    for (float scale : {2.0f, 1.5f, 1.0f}) {
        SCOPED_TRACE(scale);
        set_ui_scale(scale);
        for (int i = 0; i < 4; ++i) ui.frame();
        ASSERT_FLOAT_EQ(ui_scale(), scale);
        expect_about_fits(ui);
    }
}

TEST(AboutClosed, NothingDrawnNothingDecoded) {
    UiHarness ui;
    // Undecodable bytes: a decode would show on the status line.
    const std::vector<unsigned char> junk = {'x', 'y', 'z'};
    ui.app->btc_qr_png = junk;
    for (int i = 0; i < 5; ++i) ui.frame(1.0);
    EXPECT_FALSE(ui.window_open("Über"));
    EXPECT_TRUE(items_in(ui, "Über").empty());
    EXPECT_FALSE(ui.app->status_message);
    EXPECT_TRUE(ui.fakes.textures.uploads.empty());
}

TEST(AboutQrFailure, StatusEveryFrameFallbackLabelAndTheRest) {
    for (const auto& bad : bad_pictures(embedded::btc_qr())) {
        SCOPED_TRACE(bad.name);
        UiHarness ui;
        ui.app->btc_qr_png = bad.bytes;
        ui.frame();
        ui.click("?");
        const std::string want = "Konnte BTC QR-Code nicht laden: " + decoder_error(bad.bytes);
        ASSERT_GT(want.size(), std::string("Konnte BTC QR-Code nicht laden: ").size());

        // Refreshed in every frame: it never expires while the window is
        // open, for longer than its time.
        for (int i = 0; i < static_cast<int>(k_status_seconds) + 3; ++i) {
            const int repaints = ui.repaints;
            ui.frame(1.0);
            ASSERT_TRUE(ui.app->status_message);
            EXPECT_EQ(*ui.app->status_message, want);
            EXPECT_EQ(ui.app->status_time, ui.time());
            EXPECT_GT(ui.repaints, repaints);
        }
        EXPECT_TRUE(ui.fakes.textures.uploads.empty());
        EXPECT_EQ(ui.fakes.textures.live, 0);

        // The fallback label stands where the picture would be, between the
        // address and the version; everything else is there.
        const TraceItem* fallback = find_in(ui, "Über", "Konnte BTC QR-Code nicht laden.");
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(find_in(ui, "Über", "btc_qr"), nullptr);
        const char* others[] = {"Über Taktwerk",
                                "Autor: Korvell",
                                k_description,
                                "Kontakt:",
                                "Webseite: ",
                                FOK_MAKER_WEB_HOST,
                                "Unterstützen Sie uns:",
                                "Bitcoin (BTC) Spenden für einen guten Zweck bitte an:",
                                FOK_BTC_ADDRESS,
                                "Version: 1.1.1",
                                "Jahr: 2025"};
        for (const char* t : others) EXPECT_NE(find_in(ui, "Über", t), nullptr) << t;
        EXPECT_GT(fallback->min.y, find_in(ui, "Über", FOK_BTC_ADDRESS)->max.y);
        EXPECT_LT(fallback->max.y, find_in(ui, "Über", "Version: 1.1.1")->min.y);
        // And the status line shows it in the top bar.
        const TraceItem* status = ui.find(want);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->window, "##top_bar");

        // Closed: the message is no longer refreshed and expires.
        ui.click_close("Über");
        ui.frame(k_status_seconds);
        EXPECT_FALSE(ui.app->status_message);
    }
}

// ---------------------------------------------------------------- surprise

TEST(Surprise, ShowsThePictureAboveItsButton) {
    UiHarness ui;
    ui.frame();
    const Instant opened = fire_surprise(ui);
    ASSERT_EQ(ui.app->surprise_shown_at, opened);
    ui.frame();
    const TraceItem* picture = find_in(ui, k_surprise, "sexy_image");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->kind, TraceItem::Kind::image);
    EXPECT_FLOAT_EQ(picture->max.x - picture->min.x, 600.0f);
    EXPECT_NEAR(picture->max.y - picture->min.y, 503.0f * 600.0f / 735.0f, 0.01f);
    const TraceItem* close = find_in(ui, k_surprise, "Schließen");
    ASSERT_NE(close, nullptr);
    EXPECT_GE(close->min.y, picture->max.y);
    const TraceItem* w = window_item(ui, k_surprise);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(content_size(*w).x, 600.0f);
    EXPECT_FLOAT_EQ(content_size(*w).y, 600.0f);
    // The whole picture inside the window.
    EXPECT_GE(picture->min.x, w->min.x);
    EXPECT_LE(picture->max.x, w->max.x);
}

TEST(SurpriseFailure, StatusFallbackLabelAndStillCloses) {
    for (const auto& bad : bad_pictures(embedded::surprise())) {
        SCOPED_TRACE(bad.name);
        UiHarness ui;
        ui.app->surprise_png = bad.bytes;
        ui.frame();
        const std::string want = "Konnte sexy.png nicht laden: " + decoder_error(bad.bytes);

        // Closed by "Schließen".
        Instant opened = fire_surprise(ui);
        EXPECT_EQ(ui.app->surprise_shown_at, opened);
        ASSERT_TRUE(ui.app->status_message);
        EXPECT_EQ(*ui.app->status_message, want);
        EXPECT_FALSE(ui.app->surprise_texture);
        EXPECT_TRUE(ui.fakes.textures.uploads.empty());
        ui.frame();
        EXPECT_TRUE(ui.window_open(k_surprise));
        EXPECT_NE(find_in(ui, k_surprise, "Bild konnte nicht geladen werden!"), nullptr);
        EXPECT_EQ(find_in(ui, k_surprise, "sexy_image"), nullptr);
        EXPECT_NE(ui.find(want), nullptr);
        click_in(ui, k_surprise, "Schließen");
        EXPECT_FALSE(ui.app->surprise_shown_at);
        ui.frame();
        EXPECT_FALSE(ui.window_open(k_surprise));

        // Closed by time; each firing tries the picture again.
        set_status(*ui.app, "anders", ui);
        ui.fakes.clock.advance(past_the_bursts());
        opened = fire_surprise(ui);
        ASSERT_TRUE(ui.app->status_message);
        EXPECT_EQ(*ui.app->status_message, want);
        frame_at(ui, opened + life_minus(Duration::from_millis(100)));
        EXPECT_NE(find_in(ui, k_surprise, "Bild konnte nicht geladen werden!"), nullptr);
        frame_at(ui, opened + k_timed_window_life);
        EXPECT_FALSE(ui.window_open(k_surprise));
        EXPECT_FALSE(ui.app->surprise_shown_at);
        EXPECT_TRUE(ui.fakes.textures.uploads.empty());
        EXPECT_EQ(ui.fakes.textures.live, 0);
    }
}

// ---------------------------------------------------------------- dedication

TEST(Dedication, MessageAboveItsCentredButton) {
    UiHarness ui;
    ui.frame();
    const Instant opened = fire_dedication(ui);
    ASSERT_EQ(ui.app->dedication_shown_at, opened);
    ui.frame();
    const TraceItem* w = window_item(ui, k_dedication);
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(content_size(*w).x, 400.0f);
    EXPECT_FLOAT_EQ(content_size(*w).y, 200.0f);
    const TraceItem* message = find_in(ui, k_dedication, k_dedication_text);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->color, IM_COL32(255, 105, 180, 255));
    EXPECT_FLOAT_EQ(message->font_size, 18.0f);
    const TraceItem* close = find_in(ui, k_dedication, "Schließen");
    ASSERT_NE(close, nullptr);
    // 10 points above the message, 20 between message and button.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float content_top = w->max.y - style.WindowPadding.y - content_size(*w).y;
    EXPECT_GE(message->min.y - content_top, 10.0f);
    EXPECT_GT(close->min.y - message->max.y, 20.0f);
    // The button is centred in the window.
    const float window_centre = (w->min.x + w->max.x) * 0.5f;
    EXPECT_NEAR((close->min.x + close->max.x) * 0.5f, window_centre, 2.0f);
}

// ---------------------------------------------------------------- both timed windows

// A timed window as the tests reach it: how to open it, where the app keeps
// it, the window the same clicks opened (which stays when it closes), and the
// picture it shows, if any.
struct Timed {
    const char* title;
    Instant (*fire)(UiHarness&);
    std::optional<Instant> ActivityApp::*shown_at;
    const char* opener;
    bool ActivityApp::*opener_flag;
    const char* picture;
};

const Timed k_timed[] = {
    {k_surprise, fire_surprise, &ActivityApp::surprise_shown_at, "Einstellungen", &ActivityApp::show_settings,
     "sexy_image"},
    {k_dedication, fire_dedication, &ActivityApp::dedication_shown_at, "Über", &ActivityApp::show_about, nullptr},
};

// The window is closed: not drawn, nothing of it left, its picture released;
// the window the clicks opened is still there.
void expect_closed(UiHarness& ui, const Timed& t) {
    EXPECT_FALSE(ui.app.get()->*t.shown_at);
    if (t.picture) {
        EXPECT_FALSE(ui.app->surprise_texture);
        EXPECT_EQ(ui.fakes.textures.live, 0);
    }
    ui.frame();
    EXPECT_FALSE(ui.window_open(t.title));
    EXPECT_TRUE(items_in(ui, t.title).empty());
    EXPECT_TRUE(ui.app.get()->*t.opener_flag);
    EXPECT_TRUE(ui.window_open(t.opener));
}

TEST(TimedWindows, LastTheirLife) {
    for (const Timed& t : k_timed) {
        SCOPED_TRACE(t.title);
        UiHarness ui;
        ui.frame();
        const Instant opened = t.fire(ui);
        ASSERT_EQ(ui.app.get()->*t.shown_at, opened);

        frame_at(ui, opened + life_minus(Duration::from_millis(100)));
        EXPECT_TRUE(ui.window_open(t.title));
        frame_at(ui, opened + life_minus(Duration::from_nanos(1)));
        EXPECT_TRUE(ui.window_open(t.title));
        EXPECT_FALSE(items_in(ui, t.title).empty());
        if (t.picture) {
            EXPECT_EQ(ui.fakes.textures.live, 1);
        }

        frame_at(ui, opened + k_timed_window_life);
        EXPECT_FALSE(ui.window_open(t.title));
        expect_closed(ui, t);
    }
}

TEST(TimedWindows, ClosePathsAndReopening) {
    struct Path {
        const char* name;
        void (*close)(UiHarness&, const char* title);
    };
    const Path paths[] = {
        {"Schließen", [](UiHarness& ui, const char* title) { click_in(ui, title, "Schließen"); }},
        {"title bar", [](UiHarness& ui, const char* title) { ui.click_close(title); }},
    };
    for (const Timed& t : k_timed) {
        for (const Path& p : paths) {
            SCOPED_TRACE(std::string(t.title) + ", " + p.name);
            UiHarness ui;
            ui.frame();
            t.fire(ui);
            ui.fakes.clock.advance(of_life(1, 3));
            p.close(ui, t.title);
            // Closed in the frame of the click.
            expect_closed(ui, t);

            ui.fakes.clock.advance(past_the_bursts());
            const Instant again = t.fire(ui);
            EXPECT_EQ(ui.app.get()->*t.shown_at, again);
            EXPECT_TRUE(ui.window_open(t.title));
            if (t.picture) {
                // Released with the window, so decoded anew.
                EXPECT_EQ(uploads_named(ui, t.picture), 2u);
                EXPECT_EQ(ui.fakes.textures.live, 1);
            }
        }
    }
}

TEST(TimedWindows, FiringAgainRestartsTheirLife) {
    // The second burst must be a burst of its own, within the first one's life.
    ASSERT_LT(past_the_bursts(), k_timed_window_life);
    for (const Timed& t : k_timed) {
        SCOPED_TRACE(t.title);
        UiHarness ui;
        ui.frame();
        const Instant first = t.fire(ui);
        ui.fakes.clock.advance(past_the_bursts());
        const Instant second = t.fire(ui);
        EXPECT_EQ(ui.app.get()->*t.shown_at, second);

        // Past the first opening's life, within the second's.
        frame_at(ui, first + k_timed_window_life);
        EXPECT_TRUE(ui.window_open(t.title));
        frame_at(ui, second + life_minus(Duration::from_millis(100)));
        EXPECT_TRUE(ui.window_open(t.title));
        if (t.picture) {
            // Still open when fired again: the picture is not decoded again.
            EXPECT_EQ(uploads_named(ui, t.picture), 1u);
            EXPECT_EQ(ui.fakes.textures.live, 1);
        }
        frame_at(ui, second + k_timed_window_life);
        EXPECT_FALSE(ui.window_open(t.title));
        expect_closed(ui, t);
        if (t.picture) {
            EXPECT_EQ(uploads_named(ui, t.picture), 1u);
        }
    }
}

TEST(TimedWindows, BothOpenEachKeepsItsOwnLife) {
    UiHarness ui;
    ui.frame();
    const Instant surprise = fire_surprise(ui);
    ui.fakes.clock.advance(of_life(1, 3));
    const Instant dedication = fire_dedication(ui);
    ui.frame();
    for (const char* title : {"Einstellungen", "Über", k_surprise, k_dedication}) {
        EXPECT_TRUE(ui.window_open(title)) << title;
    }

    frame_at(ui, surprise + life_minus(Duration::from_millis(100)));
    EXPECT_TRUE(ui.window_open(k_surprise));
    EXPECT_TRUE(ui.window_open(k_dedication));
    frame_at(ui, surprise + k_timed_window_life);
    EXPECT_FALSE(ui.window_open(k_surprise));
    EXPECT_FALSE(ui.app->surprise_texture);
    EXPECT_EQ(ui.fakes.textures.live, 1) << "only the open About window's QR picture";
    EXPECT_TRUE(ui.window_open(k_dedication));
    EXPECT_TRUE(ui.window_open("Einstellungen"));
    EXPECT_TRUE(ui.window_open("Über"));

    frame_at(ui, dedication + life_minus(Duration::from_millis(100)));
    EXPECT_TRUE(ui.window_open(k_dedication));
    frame_at(ui, dedication + k_timed_window_life);
    EXPECT_FALSE(ui.window_open(k_dedication));
    EXPECT_TRUE(ui.window_open("Einstellungen"));
    EXPECT_TRUE(ui.window_open("Über"));

    // Closing one by its button leaves the other.
    ui.fakes.clock.advance(past_the_bursts());
    fire_surprise(ui);
    ui.fakes.clock.advance(past_the_bursts());
    fire_dedication(ui);
    click_in(ui, k_dedication, "Schließen");
    EXPECT_FALSE(ui.app->dedication_shown_at);
    ui.frame();
    EXPECT_FALSE(ui.window_open(k_dedication));
    EXPECT_TRUE(ui.window_open(k_surprise));
    EXPECT_TRUE(ui.app->surprise_texture);
}

}  // namespace
}  // namespace fok
