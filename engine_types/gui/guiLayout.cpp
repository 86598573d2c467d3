// The layout pass of guiController: every widget is measured bottom up (its
// explicit size, or what its text or its children need), then placed top
// down in the size its parent gives it. The rules are those of the layout
// record (widget.h) and the descriptor attributes of resources/gui/README.md.
// The pass is linear in the number of widgets; text sizes are cached.
#include "engine_types/gui/guiController.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/scene/font.h"
#include "engine_types/gui/winMain.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace NUX::GUI {

namespace {

// A width and height in pixels. A default one is 0 by 0, which is what a hidden widget measures.
struct extent {
    float w = 0, h = 0;
};

// Room kept free on each side inside a widget. insetsOf builds it from the padding, and the top
// also holds the caption bar of a window or tool box.
struct insets {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The FreeType measure of the default font, shared by every controller.
struct defaultMeasure {
    // Held for the whole of measure, so loading the face, measuring with it and changing the cache
    // never overlap between threads.
    std::mutex lock;
    font face;
    // Set before the load is attempted, so a missing or unreadable font is looked for once and not
    // again on each measured text.
    bool tried = false;
    // Keyed by the text alone, which is enough because there is one face at one pixel size.
    std::unordered_map<wstring, extent> cache;

    // Returns false when no face is loaded or the face can't measure the text; the caller then has
    // to supply an estimate. Failures are not cached.
    bool measure(const wstring& text, int& width, int& height)
    {
        std::lock_guard guard(lock);
        if (!tried) {
            tried = true;
            if (!guiController::defaultFontPath().empty())
                face.load(guiController::defaultFontPath(), guiController::defaultFontPixels);
        }
        if (!face.isLoaded())
            return false;
        if (auto it = cache.find(text); it != cache.end()) {
            width = static_cast<int>(it->second.w), height = static_cast<int>(it->second.h);
            return true;
        }
        // An empty text is 0 wide but keeps the full font height, so it is as tall as a line.
        if (text.empty()) {
            width = 0, height = face.getFontMaxHeight();
        } else if (!face.measureText(text, width, height)) {
            return false;
        }
        // Bounds the memory used by texts that keep changing. The whole cache is dropped rather
        // than single entries, and the current text is then the first one in it again.
        if (cache.size() > 20000)
            cache.clear();
        cache.emplace(text, extent{static_cast<float>(width), static_cast<float>(height)});
        return true;
    }
};

defaultMeasure& sharedMeasure()
{
    // Built on the first call and kept until the program ends, so the font is loaded at most once
    // for all controllers.
    static defaultMeasure measure;
    return measure;
}

// Children whose layout the widget does itself or that are not widgets of
// the tree: a tree view's rows and a list's items are its entries.
bool laysOutChildren(const widget& w)
{
    // These classes still get a size from arrange, but it stops there and leaves their children's
    // positions alone. TAB is not listed because arrange hands it to arrangePages.
    switch (w.getClass()) {
    case TREEVIEW:
    case COMBOBOX:
    case BUTTONGROUP:
    case MENU:
        return false;
    default:
        return true;
    }
}

// One run over the widget tree. measure works out wanted sizes and remembers them, arrange hands
// out final sizes and positions from them. Build a new one for each layout, since remembered sizes
// are never refreshed.
class layoutPass {
public:
    explicit layoutPass(guiController& gui) : gui_(gui), line_(static_cast<float>(gui.getLineHeight())) {}

    // Returns the wanted size. For each axis the explicit length wins, then a positive fixed size,
    // then the content; the minimum is applied last, so an explicit width of 50 with a minimum of
    // 80 measures 80.
    extent measure(widget& w)
    {
        // Later calls get the first answer even after arrange has resized the widget, so the sums
        // in a parent and the placing of its children use the same numbers. It also keeps repeated
        // calls from walking the subtree again.
        if (auto it = measured_.find(&w); it != measured_.end())
            return it->second;
        extent e;
        if (w.isVisible()) {
            const layout& rule = w.widgetLayout;
            // The content is worked out only if at least one axis depends on it, which spares
            // measuring texts and children of widgets whose size is given.
            const bool needsContent = !(w.hasWidth() || (rule.autoWidth == layout::SIZE_FIXED && rule.fixedSize.x > 0)) ||
                                      !(w.hasHeight() || (rule.autoHeight == layout::SIZE_FIXED && rule.fixedSize.y > 0));
            const extent content = needsContent ? contentSize(w) : extent{};
            e.w = w.hasWidth() ? w.getWidth()
                               : (rule.autoWidth == layout::SIZE_FIXED && rule.fixedSize.x > 0 ? rule.fixedSize.x
                                                                                              : content.w);
            e.h = w.hasHeight() ? w.getHeight()
                                : (rule.autoHeight == layout::SIZE_FIXED && rule.fixedSize.y > 0 ? rule.fixedSize.y
                                                                                               : content.h);
            e.w = std::max(e.w, static_cast<float>(rule.minWidth));
            e.h = std::max(e.h, static_cast<float>(rule.minHeight));
        }
        measured_.emplace(&w, e);
        return e;
    }

    // Gives `w` its size (the assigned one unless it has an explicit one)
    // and places its children.
    // A filled or stretched length (`forceWidth`, `forceHeight`) overrides an
    // explicit one, which is then the widget's own share.
    void arrange(widget& w, float width, float height, bool forceWidth = false, bool forceHeight = false)
    {
        // A hidden widget keeps its old size, position and dirty flag, and its children are not
        // visited.
        if (!w.isVisible())
            return;
        // Taken before placeSize, as the comparison below has to tell whether the size really
        // changed.
        const float oldW = w.getWidth(), oldH = w.getHeight();
        // Negative lengths, such as a filled child placed beyond its parent's edge gives, end up
        // as 0 here.
        w.placeSize(w.hasWidth() && !forceWidth ? w.getWidth() : std::max(width, 0.0f),
                    w.hasHeight() && !forceHeight ? w.getHeight() : std::max(height, 0.0f));
        if (oldW != w.getWidth() || oldH != w.getHeight())
            w.computeSizePositionChanged();
        w.widgetLayout.dirty = false;
        if (!laysOutChildren(w))
            return;
        if (w.getClass() == TAB) {
            arrangePages(w);
            return;
        }
        const insets in = insetsOf(w);
        // A widget group taller inside than outside keeps room for its
        // scroll bar and scrolls its widgets.
        auto* scrolled = w.getClass() == WIDGETGROUP ? dynamic_cast<widgetgroup*>(&w) : nullptr;
        // Tested after the group has its final height. childrenSize includes the padding, so it is
        // compared with the outer height; the half pixel keeps rounding from switching the scroll
        // bar on.
        const bool overflows = scrolled != nullptr && scrolled->getEnabledScrollbar() &&
                               childrenSize(w).h > w.getHeight() + 0.5f;
        // The scroll bar takes width only. With a width of 200 and 5 of padding on both sides the
        // children get 190, less the bar when the group overflows.
        const float innerW =
            std::max(0.0f, w.getWidth() - in.left - in.right - (overflows ? widgetgroup::scrollBarWidth : 0.0f));
        const float innerH = std::max(0.0f, w.getHeight() - in.top - in.bottom);
        std::vector<widget*> flow;
        for (widget* child : shownChildren(w)) {
            // A child with a position of its own stays there and takes no room in the flow. If it
            // fills, it reaches from its position to the parent's padding: at x 40 in a parent 300
            // wide with 10 of right padding it becomes 250 wide.
            if (child->hasPosition()) {
                const extent e = measure(*child);
                const layout& rule = child->widgetLayout;
                const float cw = rule.autoWidth == layout::SIZE_FILL
                                     ? w.getWidth() - child->getPositionX() - static_cast<float>(w.widgetLayout.paddingRight)
                                     : e.w;
                const float ch = rule.autoHeight == layout::SIZE_FILL
                                     ? w.getHeight() - child->getPositionY() -
                                           static_cast<float>(w.widgetLayout.paddingBottom)
                                     : e.h;
                arrange(*child, cw, ch, rule.autoWidth == layout::SIZE_FILL, rule.autoHeight == layout::SIZE_FILL);
            } else {
                flow.push_back(child);
            }
        }
        // Turns round the placing order only; the widget's own list of children is untouched,
        // since flow is a copy.
        if (w.widgetLayout.reverse != 0)
            std::reverse(flow.begin(), flow.end());
        // 0 and 1 columns both mean a plain row or column.
        if (w.widgetLayout.columns > 1)
            arrangeGrid(w, flow, in, innerW, innerH);
        else
            arrangeFlow(w, flow, in, innerW, innerH);
        // The scrollable height is read from where the children ended up, including those with
        // their own position, so this has to follow the placing. adjustScroll comes last because
        // the content height must be set first.
        if (scrolled != nullptr) {
            float bottom = 0;
            for (widget* child : shownChildren(w))
                bottom = std::max(bottom, child->getPositionY() + child->getHeight());
            scrolled->setContentHeight(bottom > 0 ? bottom + in.bottom : 0.0f);
            scrolled->adjustScroll();
        }
    }

private:
    std::vector<widget*> shownChildren(widget& w)
    {
        std::vector<widget*> out;
        // A closed tool box reports no children, so it measures as its insets alone and nothing
        // inside it is placed.
        if (w.getClass() == TOOLBOX && !static_cast<toolbox&>(w).isOpen())
            return out;
        for (widget* child : w.getChildren())
            if (child->isVisible())
                out.push_back(child);
        return out;
    }

    insets insetsOf(const widget& w) const
    {
        const layout& rule = w.widgetLayout;
        insets in{static_cast<float>(rule.paddingLeft), static_cast<float>(rule.paddingTop),
                  static_cast<float>(rule.paddingRight), static_cast<float>(rule.paddingBottom)};
        // The caption bar is added to the top padding here, so measuring and placing both start
        // the children below it.
        if (w.getClass() == WINDOW)
            in.top += static_cast<const window&>(w).getCaptionBarHeight();
        else if (w.getClass() == TOOLBOX)
            in.top += static_cast<const toolbox&>(w).getCaptionBarHeight();
        return in;
    }

    // Uses the widget's own font. The height is dropped, because contentSize takes its line
    // heights from line_.
    float textWidth(const widget& w, const wstring& text) const
    {
        int width = 0, height = 0;
        gui_.measureText(text, w.getIdFont(), width, height);
        return static_cast<float>(width);
    }

    // What the widget needs for itself: its text or its children.
    extent contentSize(widget& w)
    {
        // Row heights below are built from the default line height plus a fixed margin, whichever
        // font the widget has.
        const float lh = line_;
        const float text = textWidth(w, w.getCaption());
        switch (w.getClass()) {
        case LABEL: return {text + 4, lh + 4};
        case BUTTON: {
            const auto& b = static_cast<const button&>(w);
            // 0 without an icon name or kind, otherwise the icon plus a gap of 6.
            const float icon = b.getIcon().empty() && b.getIconKind() == ICON_NONE ? 0.0f
                                                                                    : static_cast<float>(b.getSizeIcon()) + 6;
            if (b.getColorPicker())
                return {std::max(text + 16 + lh, 60.0f), lh + 10};
            // A captioned button is at least 60 wide: a text of 30 without an icon needs 46 and
            // gets 60. Without a caption that minimum does not apply, so an icon of 16 gives 16 +
            // 22 = 38.
            return {std::max(text + 16 + icon, w.getCaption().empty() ? icon + 10 : 60.0f),
                    std::max(lh + 10, icon + 6)};
        }
        case CHECKBOX:
        case RADIOBUTTON: return {text + lh + 12, lh + 6};
        case SLIDER:
        case SCROLLBAR:
        case PROGRESSBAR:
        case COMBOBOX: return {160, lh + 8};
        case TEXTEDIT: {
            const auto& edit = static_cast<const textedit&>(w);
            // The unit is shown beside the value, so its text and a gap of 6 come on top of the
            // basic width.
            const float unit = edit.unit.empty() ? 0.0f : textWidth(w, edit.unit) + 6;
            return {(edit.numeric.cV() ? 110 : 160) + unit, lh + 8};
        }
        case TREEVIEW: {
            const auto& tree = static_cast<const treeview&>(w);
            // 120 for each column but at least 220, so one column gives 220 and three give 360.
            return {std::max(220.0f, 120.0f * static_cast<float>(tree.getColumnCount())), 160};
        }
        case CANVAS:
            // Only an empty canvas has a default size; one with children leaves the switch and is
            // measured by them.
            if (w.getChildren().empty())
                return {320, 240};
            break;
        case PICTUREBOX: {
            const auto& picture = static_cast<const picturebox&>(w);
            if (picture.getImageWidth() > 0)
                return {static_cast<float>(picture.getImageWidth()), static_cast<float>(picture.getImageHeight())};
            return {64, 64};
        }
        case VIDEOBOX: return {160, 120};
        case SEPARATOR:
            // Only the thickness matters for a horizontal separator. Its width of 0 adds nothing
            // to the parent's wanted width, and fillsAcross can stretch it in a column.
            return w.getOrientation() == ORIENTATION_VERTICAL ? extent{2, lh} : extent{0, 2};
        case FULLSCREENTITLEBAR: return {text + 16, lh + 8};
        case RICHTEXTBOX: {
            const auto& rich = static_cast<const richtextbox&>(w);
            float wide = 0;
            for (const wstring& line : rich.getLines())
                wide = std::max(wide, textWidth(w, line));
            // Width follows the longest line and height the number of lines, with room for at
            // least three lines.
            return {std::max(240.0f, wide + 8), std::max(3.0f, static_cast<float>(rich.getLines().size())) * lh + 8};
        }
        case BUTTONGROUP:
        case MENU: {
            // Casting to a reference throws std::bad_cast if the widget is no listwidget, so both
            // classes have to derive from it.
            const auto& list = dynamic_cast<const listwidget&>(w);
            const bool bar = w.getOrientation() == ORIENTATION_HORIZONTAL;
            const auto* group = dynamic_cast<const buttongroup*>(&w);
            const bool asItems = group != nullptr && group->isSkinAsItem();
            float sum = 0, wide = 0, tallest = lh + 8;
            int count = 0;
            for (int i = 0; i < list.getWidgetsCount(); ++i) {
                const widget* entry = list.getWidget(i);
                if (entry == nullptr || !entry->isVisible())
                    continue;
                // A group inside a menu bar is a row of its own entries.
                if (bar && w.getClass() == MENU && entry->getClass() == BUTTONGROUP) {
                    // measure takes a widget it may change, while the list hands out const
                    // entries. The group comes back through this same case and its size is
                    // remembered for the pass.
                    const extent group = measure(const_cast<widget&>(*entry));
                    sum += group.w + 4;
                    wide = std::max(wide, group.w);
                    tallest = std::max(tallest, group.h);
                    ++count;
                    continue;
                }
                // Captions are measured in the font of the list, not in that of the entry.
                const float tw = textWidth(w, entry->getCaption());
                sum += tw + 20;
                // Items drawn with their icons: the icon beside the caption.
                if (const auto* row = dynamic_cast<const item*>(entry);
                    asItems && row != nullptr && (row->getItemIcon() != ICON_NONE || !row->getItemIconName().empty())) {
                    // The icon widens the row by its side plus 4, and a large one raises the
                    // height: a side of 32 needs 38.
                    const float side = static_cast<float>(row->getItemSizeIcon());
                    sum += side + 4;
                    tallest = std::max(tallest, side + 6);
                }
                wide = std::max(wide, tw);
                ++count;
            }
            // A button group is sized as a row whatever its orientation. Entries of 40 and 60 give
            // 60 + 80 + 8 = 148.
            if (w.getClass() == BUTTONGROUP || bar)
                return {sum + 8, w.getClass() == BUTTONGROUP ? tallest : lh + 8};
            // A vertical menu is as wide as its widest entry plus 48 and has one row per visible
            // entry: with a line height of 16, three entries need 3 * 22 + 8 = 74.
            return {wide + 48, static_cast<float>(count) * (lh + 6) + 8};
        }
        case TAB: {
            extent pages;
            for (widget* page : shownChildrenAll(w)) {
                const extent e = measure(*page);
                pages.w = std::max(pages.w, e.w);
                pages.h = std::max(pages.h, e.h);
            }
            const auto& tabs = static_cast<const tab&>(w);
            // Each head needs its caption plus 24, and the tab is never narrower than all its
            // heads side by side. Captions of 50 and 60 need 158, so pages 200 wide decide the
            // width.
            float heads = 0;
            for (int i = 0; i < tabs.getTabCount(); ++i)
                heads += textWidth(w, tabs.getTabCaption(i)) + 24;
            return {std::max(pages.w, heads), pages.h + tabHeadHeight()};
        }
        default: break;
        }
        return childrenSize(w);
    }

    // Every child, shown or not (tab pages are measured even while hidden so
    // that a tab keeps its size when the page changes).
    std::vector<widget*> shownChildrenAll(widget& w) { return w.getChildren(); }

    // Used both for the measured height and for the top of the pages. The two have to agree, or a
    // page would not get the height it asked for.
    float tabHeadHeight() const { return line_ + 10; }

    // The size that holds the shown children and the insets. Children in the flow are summed along
    // it and maximised across it; children with their own position only push the right and bottom
    // edges out.
    extent childrenSize(widget& w)
    {
        const layout& rule = w.widgetLayout;
        const insets in = insetsOf(w);
        const bool horizontal = w.getOrientation() == ORIENTATION_HORIZONTAL;
        const float spacing = static_cast<float>(rule.spacing);
        float flowW = 0, flowH = 0, extentW = 0, extentH = 0;
        std::vector<extent> cells;
        for (widget* child : shownChildren(w)) {
            const extent e = measure(*child);
            if (child->hasPosition()) {
                // A position counts from the parent's corner and so already covers the left and
                // top insets. That is why only the right and bottom ones are added to these
                // extents at the end.
                extentW = std::max(extentW, child->getPositionX() + e.w);
                extentH = std::max(extentH, child->getPositionY() + e.h);
            } else {
                cells.push_back(e);
            }
        }
        if (rule.columns > 1) {
            const std::size_t columns = static_cast<std::size_t>(rule.columns);
            std::vector<float> colW(columns, 0.0f);
            // Rounded up so that a last, partly filled row counts: 7 cells in 3 columns give (7 +
            // 2) / 3 = 3 rows.
            std::vector<float> rowH((cells.size() + columns - 1) / columns, 0.0f);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                // Cells run row by row. With 3 columns cell 4 lies in column 1 and row 1, both
                // counted from 0, and a column is as wide as its widest cell.
                colW[i % columns] = std::max(colW[i % columns], cells[i].w);
                rowH[i / columns] = std::max(rowH[i / columns], cells[i].h);
            }
            // Spacing is counted only between columns that hold a cell: 2 cells in 4 columns have
            // one gap. The check for 0 keeps the unsigned subtraction from wrapping round.
            const std::size_t usedColumns = std::min(columns, cells.size());
            flowW = std::accumulate(colW.begin(), colW.end(), 0.0f) +
                    spacing * static_cast<float>(usedColumns > 0 ? usedColumns - 1 : 0);
            flowH = std::accumulate(rowH.begin(), rowH.end(), 0.0f) +
                    spacing * static_cast<float>(rowH.empty() ? 0 : rowH.size() - 1);
        } else {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const float gap = i == 0 ? 0.0f : spacing;
                if (horizontal) {
                    flowW += cells[i].w + gap;
                    flowH = std::max(flowH, cells[i].h);
                } else {
                    flowH += cells[i].h + gap;
                    flowW = std::max(flowW, cells[i].w);
                }
            }
        }
        return {std::max(flowW + in.left + in.right, extentW + in.right),
                std::max(flowH + in.top + in.bottom, extentH + in.bottom)};
    }

    // Moves a child within its cell by a fraction of the spare room: start 10, cell 100, size 40
    // and fraction 0.5 give 10 + 60 * 0.5 = 40. A child larger than its cell begins at the start
    // of it.
    static float aligned(float start, float cell, float size, float fraction)
    {
        return start + std::max(0.0f, cell - size) * std::clamp(fraction, 0.0f, 1.0f);
    }

    void place(widget& child, float x, float y, float width, float height, bool forceWidth, bool forceHeight)
    {
        // The widget is told of a move only when its position differs, but arrange runs
        // regardless, as its size or its children may have changed without a move.
        if (child.getPositionX() != x || child.getPositionY() != y) {
            child.place(x, y);
            child.computeSizePositionChanged();
        }
        arrange(child, width, height, forceWidth, forceHeight);
    }

    // True when the child takes the whole length across the flow: its own
    // fill mode, or (for a child without a size of its own) a group that
    // resizes its widgets, or a horizontal separator in a column.
    bool fillsAcross(const widget& parent, const widget& child, bool horizontalFlow) const
    {
        const layout& rule = child.widgetLayout;
        // The mode across the flow is the height in a row and the width in a column.
        const std::uint8_t across = horizontalFlow ? rule.autoHeight : rule.autoWidth;
        if (across == layout::SIZE_FILL)
            return true;
        // A child with a size of its own keeps it, so the rules below reach only children without
        // one. The fill mode was checked before and therefore overrides such a size.
        const bool ownSize = horizontalFlow ? (child.hasHeight() || rule.fixedSize.y > 0)
                                            : (child.hasWidth() || rule.fixedSize.x > 0);
        if (ownSize)
            return false;
        // Groups and tool boxes that resize their widgets give them their width.
        if (!horizontalFlow && (parent.getClass() == WIDGETGROUP || parent.getClass() == TOOLBOX)) {
            const auto* group = dynamic_cast<const widgetgroup*>(&parent);
            const auto* box = dynamic_cast<const toolbox*>(&parent);
            return (group != nullptr && group->getAutoResizeWidget()) || (box != nullptr && box->getAutoResizeWidget());
        }
        return child.getClass() == SEPARATOR && child.getOrientation() != ORIENTATION_VERTICAL && !horizontalFlow;
    }

    // Places the children in one row or column, or in several rows when wrapping. A first pass
    // sums their lengths and weights, a second one sums what can shrink, and the last one gives
    // each child its length and moves the cursor on.
    void arrangeFlow(widget& w, const std::vector<widget*>& flow, const insets& in, float innerW, float innerH)
    {
        const layout& rule = w.widgetLayout;
        const bool horizontal = w.getOrientation() == ORIENTATION_HORIZONTAL;
        const float spacing = static_cast<float>(rule.spacing);
        float used = 0, weights = 0;
        for (widget* child : flow) {
            const extent e = measure(*child);
            used += horizontal ? e.w : e.h;
            const std::uint8_t along = horizontal ? child->widgetLayout.autoWidth : child->widgetLayout.autoHeight;
            // A filling child weighs at least 1, so it takes spare room without a stretch value.
            // Other children weigh their stretch, and 0 leaves them at their measured length.
            weights += along == layout::SIZE_FILL ? std::max(1.0f, child->widgetLayout.getStretch())
                                                  : child->widgetLayout.getStretch();
        }
        if (!flow.empty())
            used += spacing * static_cast<float>(flow.size() - 1);
        // Spare length to share out. It and `over` can't both be above 0, so children either grow
        // or shrink.
        const float free = std::max(0.0f, (horizontal ? innerW : innerH) - used);
        const bool wrap = horizontal && rule.wrap != 0;
        // Too long for the parent: the filled and stretched children give up
        // length in proportion to theirs (never below their minimum), so that
        // fixed ones after them (an edit box beside a long title) stay inside.
        float over = std::max(0.0f, used - (horizontal ? innerW : innerH)), shrinkable = 0;
        // A wrapping row starts a new line instead of shrinking, and without weights no child may
        // give up length.
        if (wrap || weights <= 0)
            over = 0;
        for (widget* child : flow) {
            if (over <= 0)
                break;
            const std::uint8_t along = horizontal ? child->widgetLayout.autoWidth : child->widgetLayout.autoHeight;
            if (along == layout::SIZE_FILL || child->widgetLayout.getStretch() > 0) {
                const extent e = measure(*child);
                shrinkable += horizontal ? e.w : e.h;
            }
        }
        float cursorX = in.left, cursorY = in.top, lineH = 0;
        for (widget* child : flow) {
            const extent e = measure(*child);
            const std::uint8_t along = horizontal ? child->widgetLayout.autoWidth : child->widgetLayout.autoHeight;
            const float weight = along == layout::SIZE_FILL ? std::max(1.0f, child->widgetLayout.getStretch())
                                                            : child->widgetLayout.getStretch();
            // Spare room is split by weight: 120 free with weights 1 and 2 gives 40 and 80. A
            // wrapping row gives no extra, as its spare room differs from line to line.
            float share = weights > 0 && !wrap ? free * weight / weights : 0.0f;
            if (over > 0 && weight > 0 && shrinkable > 0) {
                const float length = horizontal ? e.w : e.h;
                const float least = static_cast<float>(horizontal ? child->widgetLayout.minWidth
                                                                  : child->widgetLayout.minHeight);
                // With 60 too much and shrinkable lengths of 200 and 100, the children lose 40 and
                // 20. The limit keeps each at its minimum, and what a limited child can't give up
                // is not passed to the others.
                share = -std::min(over * length / shrinkable, std::max(0.0f, length - least));
            }
            const bool fill = fillsAcross(w, *child, horizontal);
            // Only the fill mode may override an explicit size across the flow; fillsAcross
            // answers true in other cases too, but just for children without one.
            const bool forceFill =
                (horizontal ? child->widgetLayout.autoHeight : child->widgetLayout.autoWidth) == layout::SIZE_FILL;
            if (horizontal) {
                const float cw = e.w + share;
                // The first child of a line never wraps, however wide, so no empty line arises.
                // With 100 inside and spacing 4, children of 60 and 50 need 64 + 50 = 114, and the
                // second starts a new line.
                if (wrap && cursorX > in.left && cursorX + cw > in.left + innerW) {
                    cursorX = in.left;
                    cursorY += lineH + spacing;
                    lineH = 0;
                }
                // When wrapping, the cell is the child's own height, so a filling child does not
                // stretch over the lines below.
                const float cellH = wrap ? e.h : innerH;
                const float ch = fill ? cellH : e.h;
                // The length is forced only if it was changed by a share; otherwise an explicit
                // width stays as it is.
                place(*child, cursorX, aligned(cursorY, cellH, ch, child->widgetLayout.alignment.y), cw, ch, share != 0,
                      forceFill);
                cursorX += cw + spacing;
                lineH = std::max(lineH, ch);
            } else {
                const float ch = e.h + share;
                const float cw = fill ? innerW : e.w;
                place(*child, aligned(in.left, innerW, cw, child->widgetLayout.alignment.x), cursorY, cw, ch, forceFill,
                      share != 0);
                cursorY += ch + spacing;
            }
        }
    }

    // Places the children row by row in cells as wide as the widest child of the column and as
    // high as the highest of the row. It forms the cells as childrenSize does, so a change to one
    // needs the same in the other.
    void arrangeGrid(widget& w, const std::vector<widget*>& flow, const insets& in, float innerW, float innerH)
    {
        const layout& rule = w.widgetLayout;
        const std::size_t columns = static_cast<std::size_t>(rule.columns);
        const float spacing = static_cast<float>(rule.spacing);
        std::vector<float> colW(columns, 0.0f), colStretch(columns, 0.0f);
        std::vector<float> rowH((flow.size() + columns - 1) / columns, 0.0f);
        for (std::size_t i = 0; i < flow.size(); ++i) {
            const extent e = measure(*flow[i]);
            colW[i % columns] = std::max(colW[i % columns], e.w);
            rowH[i / columns] = std::max(rowH[i / columns], e.h);
            // A column stretches as much as its most stretched child.
            colStretch[i % columns] = std::max(colStretch[i % columns], flow[i]->widgetLayout.getStretch());
        }
        const float used = std::accumulate(colW.begin(), colW.end(), 0.0f) +
                           spacing * static_cast<float>(columns - 1);
        const float weights = std::accumulate(colStretch.begin(), colStretch.end(), 0.0f);
        // Spare width goes to the columns by stretch: columns of 50 and 70 with spacing 10 in 200
        // leave 70, and with stretches 1 and 0 they become 120 and 70. Columns are never narrowed,
        // and rows keep their measured height.
        if (weights > 0 && innerW > used)
            for (std::size_t c = 0; c < columns; ++c)
                colW[c] += (innerW - used) * colStretch[c] / weights;
        (void)innerH;
        float y = in.top;
        for (std::size_t r = 0; r < rowH.size(); ++r) {
            float x = in.left;
            for (std::size_t c = 0; c < columns; ++c) {
                const std::size_t i = r * columns + c;
                // The last row may have fewer children than columns.
                if (i >= flow.size())
                    break;
                widget& child = *flow[i];
                const extent e = measure(child);
                const bool fillW = child.widgetLayout.autoWidth == layout::SIZE_FILL;
                const bool fillH = child.widgetLayout.autoHeight == layout::SIZE_FILL;
                // Stretch widens only the column. The child itself grows into the cell just when
                // its mode is fill, and otherwise keeps its measured size and is aligned there.
                const float cw = fillW ? colW[c] : e.w;
                const float ch = fillH ? rowH[r] : e.h;
                place(child, aligned(x, colW[c], cw, child.widgetLayout.alignment.x),
                      aligned(y, rowH[r], ch, child.widgetLayout.alignment.y), cw, ch, fillW, fillH);
                x += colW[c] + spacing;
            }
            y += rowH[r] + spacing;
        }
    }

    // Every page of a tab takes the area under the tab heads.
    void arrangePages(widget& w)
    {
        const layout& rule = w.widgetLayout;
        const float top = tabHeadHeight();
        const float pageW = std::max(0.0f, w.getWidth() - static_cast<float>(rule.paddingLeft + rule.paddingRight));
        const float pageH = std::max(0.0f, w.getHeight() - top - static_cast<float>(rule.paddingBottom));
        // Hidden pages get a position as well, but arrange returns at once for them, so only
        // visible ones are resized and have their children placed.
        for (widget* page : w.getChildren()) {
            if (!page->hasPosition())
                page->place(static_cast<float>(rule.paddingLeft), top);
            // Both lengths are forced, so even a page with an explicit size or its own position
            // gets the size of the page area.
            arrange(*page, pageW, pageH, true, true);
        }
    }

    guiController& gui_;
    // Read once when the pass is built, so all widgets in it use the same line height.
    float line_;
    // Keyed by address, so widgets must not be destroyed while the pass runs.
    std::unordered_map<const widget*, extent> measured_;
};

} // namespace

// The first of the listed files that exists, or an empty string if none does. The search runs
// once, and a font installed later is not noticed until the program is restarted.
const std::string& guiController::defaultFontPath()
{
    static const std::string path = [] {
        for (const char* candidate : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/TTF/DejaVuSans.ttf"}) {
            std::error_code ec;
            // With the error code the check does not throw; a path that can't be examined counts
            // as absent.
            if (std::filesystem::exists(candidate, ec))
                return std::string(candidate);
        }
        return std::string();
    }();
    return path;
}

// Text sizes decide the layout, so a new measure marks it as out of date. The shared cache needs
// no clearing, because this measure is asked before it.
void guiController::setTextMeasure(textMeasure measure)
{
    measure_ = std::move(measure);
    dirty = true;
}

// Tries the installed measure, then the default font, then an estimate, so both results are always
// set. The font id reaches only the installed measure.
void guiController::measureText(const wstring& text, const wstring& fontId, int& width, int& height) const
{
    if (measure_ && measure_(text, fontId, width, height))
        return;
    if (sharedMeasure().measure(text, width, height))
        return;
    // No font installed: an average glyph.
    width = 7 * static_cast<int>(text.size());
    // The estimate counts UTF-16 units, so "Ag" becomes 14 by 16, and a character made of a
    // surrogate pair counts as two glyphs.
    height = 16;
}

int guiController::getLineHeight() const
{
    int width = 0, height = 0;
    measureText(u"Ag", wstring(), width, height);
    // At least 8, so rows built from the line height don't collapse if a measure reports 0.
    return std::max(height, 8);
}

void guiController::setTextSource(textSource source)
{
    textSource_ = std::move(source);
    applyLanguage();
}

// False without a source or for a negative number, and the source is not called then. Otherwise
// its answer is passed on.
bool guiController::lookUpText(int number, wstring& text) const
{
    return textSource_ && number >= 0 && textSource_(number, text);
}

// Sets the captions of all widgets anew, along with list entries and tree rows that have no name.
// Changed captions change the measured sizes, so the layout is marked dirty at the end.
void guiController::applyLanguage()
{
    for (widget* w : getAllWidgets()) {
        w->applyLanguage();
        if (auto* list = dynamic_cast<listwidget*>(w))
            for (int i = 0; i < list->getWidgetsCount(); ++i)
                if (widget* entry = list->getWidget(i); entry != nullptr && entry->getName().empty())
                    entry->applyLanguage();
        if (auto* tree = dynamic_cast<treeview*>(w))
            for (item* row : tree->getAllItems())
                if (row->getName().empty())
                    row->applyLanguage();
    }
    // Heads after their pages, which the loop above captioned.
    for (widget* w : getAllWidgets())
        if (auto* heads = dynamic_cast<tab*>(w))
            heads->followPageCaptions();
    dirty = true;
}

// Fits the desktop to the main window and lays out the whole tree from there. desktop_ must exist.
// A missing window, or one with no width or height, leaves the desktop at its last size.
void guiController::layoutAll()
{
    if (mainWindow_ != nullptr && mainWindow_->getWidth() > 0 && mainWindow_->getHeight() > 0 &&
        (desktop_->getWidth() != mainWindow_->getWidth() || desktop_->getHeight() != mainWindow_->getHeight()))
        desktop_->setSize(mainWindow_->getWidth(), mainWindow_->getHeight());
    // A new pass each time, so sizes measured before a change of text, font or children are not
    // used again.
    layoutPass pass(*this);
    pass.arrange(*desktop_, desktop_->getWidth(), desktop_->getHeight());
}

} // namespace NUX::GUI
