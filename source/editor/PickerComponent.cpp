/*
 * Full-window chooser built from a catalogue. The constructor flattens categories and names into
 * rows, each heading followed by its items, and numbers the items across all categories so a row's
 * index matches the flattened index in value. paint lays the rows down columns of rowsPerColumn
 * and records each row's bounds, which mouseMove, mouseUp and mouseDoubleClick then test, so
 * hit-testing works only after a paint. Selecting writes value, and a change to value from outside
 * repaints.
 */
#include "editor/PickerComponent.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

namespace
{

const juce::Colour titleTextColour { 0xffcfcfcf };
const juce::Colour headingTextColour { 0xff999999 };
const juce::Colour dividerColour { 0xff202020 };
const juce::Colour closeColour { 0xff363636 };
const juce::Colour closeOverColour { 0xff3f3f3f };

// panelTop is where the rounded list panel and the dividers start; listTop, 8 pixels lower, is the
// first row's top.
constexpr float panelTop = 40.0f;
constexpr float listTop = 48.0f;

} // namespace

PickerComponent::PickerComponent (LookAndFeel& lf, const juce::String& pickerTitle,
                                  const CategorisedStateBase& items, unsigned columns)
    : value (0.0), title (pickerTitle), lookAndFeel (lf), catalogue (items), numColumns (juce::jmax (1u, columns))
{
    // Counts items only; headings take index -1 and do not advance it. E.g. category A with 2
    // items and B with 1 give rows A, a0 = 0, a1 = 1, B, b0 = 2.
    unsigned int index = 0;

    for (const auto& category : catalogue.getCategoryNames())
    {
        rows.push_back ({ true, category, -1, nullptr, {}, false, {} });

        for (const auto& name : catalogue.getNames (category))
        {
            rows.push_back ({ false, name, (int) index, catalogue.getIconSmall (index), category, false, {} });
            ++index;
        }
    }

    auto normal = juce::Drawable::createFromImageData (BinaryData::picker_close_x_svg,
                                                       BinaryData::picker_close_x_svgSize);

    // If the SVG cannot be loaded, the close button has no images but still listens for clicks.
    if (normal != nullptr)
    {
        // The hover image is a copy with closeColour swapped for the lighter closeOverColour.
        auto over = normal->createCopy();
        over->replaceColour (closeColour, closeOverColour);
        // DrawableButton keeps its own copies of the images, so the local drawables may go out of
        // scope.
        closeButton.setImages (normal.get(), over.get());
    }

    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    value.addListener (this);
}

PickerComponent::~PickerComponent()
{
    value.removeListener (this);
    closeButton.removeListener (this);
}

void PickerComponent::open()
{
    setVisible (true);
}

void PickerComponent::valueChanged (juce::Value&)
{
    repaint();
}

void PickerComponent::buttonClicked (juce::Button*)
{
    // Closing only hides; value and the rows stay as they were.
    setVisible (false);
}

void PickerComponent::resized()
{
    closeButton.setBounds (396, 8, 24, 24);
}

float PickerComponent::getColumnWidth() const
{
    // The panel width (component width less 8) is split evenly; e.g. 432 wide with 2 columns gives
    // 212 per column.
    return juce::jmax (0.0f, (float) getWidth() - 8.0f) / (float) numColumns;
}

int PickerComponent::getSelectedIndex() const
{
    // value holds a double, and the cast truncates it.
    return (int) value.getValue();
}

void PickerComponent::paintDivider (juce::Graphics& g, float x, float panelHeight)
{
    g.setColour (dividerColour);
    g.fillRect (juce::Rectangle<float> (x, panelTop, 1.0f, panelHeight));
}

juce::Rectangle<float> PickerComponent::paintCommonTop (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();

    g.fillAll (lookAndFeel.backgroundColour);

    g.setFont (lookAndFeel.semiBoldFont->withPointHeight (10.0f));
    g.setColour (titleTextColour);
    g.drawText (title, juce::Rectangle<float> (16.0f, 0.0f, juce::jmax (0.0f, width - 16.0f), 38.0f),
                juce::Justification::centredLeft, true);

    const juce::Rectangle<float> panel (4.0f, panelTop, juce::jmax (0.0f, width - 8.0f),
                                        juce::jmax (0.0f, height - 44.0f));
    g.setColour (lookAndFeel.popupBackgroundColour);
    g.fillRoundedRectangle (panel, 8.0f);
    return panel;
}

void PickerComponent::paintItem (juce::Graphics& g, const Row& row)
{
    const auto selected = row.index == getSelectedIndex();
    const auto& bounds = row.bounds;

    if (selected || row.hovered)
    {
        g.setColour (selected ? selectedRowColour : hoveredRowColour);
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    if (row.icon != nullptr)
    {
        // At its own size, centred in a 16 × 16 box; unselected icons are drawn a little dimmer.
        const auto box = juce::Rectangle<float> (bounds.getX() + 8.0f, bounds.getY() + 4.0f, 16.0f, 16.0f);
        const auto iconCentre = row.icon->getDrawableBounds().getCentre();
        const auto at = juce::AffineTransform::translation (box.getCentreX() - iconCentre.x,
                                                            box.getCentreY() - iconCentre.y);

        // The swap changes the drawable itself, so it is undone right after drawing to restore the
        // white colour for later paints.
        if (! selected)
            row.icon->replaceColour (selectedTextColour, rowTextColour);

        row.icon->draw (g, 1.0f, at);

        if (! selected)
            row.icon->replaceColour (rowTextColour, selectedTextColour);
    }

    g.setFont (lookAndFeel.regularFont->withPointHeight (12.0f));
    g.setColour (selected ? selectedTextColour : rowTextColour);
    g.drawText (row.name, juce::Rectangle<float> (bounds.getX() + 29.0f, bounds.getY(),
                                                  juce::jmax (0.0f, bounds.getWidth() - 29.0f), 23.0f),
                juce::Justification::centredLeft, true);
}

void PickerComponent::paint (juce::Graphics& g)
{
    const auto panel = paintCommonTop (g);
    const auto colW = getColumnWidth();

    auto column = 0;
    auto cx = 4.0f;
    auto x = 8.0f;
    auto cw = juce::jmax (0.0f, colW - 8.0f);
    auto y = listTop;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];

        // Every rowsPerColumn rows (9) start a new column, whether that row is a heading or an
        // item. E.g. row 9 opens column 1 at listTop, and a divider is drawn at the right edge of
        // column 0.
        if (i != 0 && i % rowsPerColumn == 0)
        {
            paintDivider (g, cx + colW - 1.0f, panel.getHeight());
            ++column;
            cx = 4.0f + (float) column * colW;
            x = cx + 4.0f;
            cw = juce::jmax (0.0f, colW - 8.0f);
            y = listTop;
        }
        else if (row.isHeader && i != 0)
        {
            y += 4.0f;
        }

        // Stored for the mouse handlers, which test these bounds.
        row.bounds = { x, y, cw, rowHeight };

        if (row.isHeader)
        {
            g.setFont (lookAndFeel.semiBoldFont->withPointHeight (10.0f));
            g.setColour (headingTextColour);
            g.drawText (row.name, juce::Rectangle<float> (x + 8.0f, y, juce::jmax (0.0f, cw - 32.0f), 20.0f),
                        juce::Justification::centredLeft, true);
        }
        else
        {
            paintItem (g, row);
        }

        y += rowHeight;
    }
}

void PickerComponent::mouseMove (const juce::MouseEvent& event)
{
    auto changed = false;

    // Updates every row's hover flag and repaints only when at least one flag changed.
    for (auto& row : rows)
    {
        const auto hovered = row.bounds.contains (event.position);
        changed = changed || hovered != row.hovered;
        row.hovered = hovered;
    }

    if (changed)
        repaint();
}

void PickerComponent::mouseDrag (const juce::MouseEvent& event)
{
    // Dragging keeps the hover highlight following the pointer.
    mouseMove (event);
}

void PickerComponent::mouseUp (const juce::MouseEvent& event)
{
    for (const auto& row : rows)
    {
        // Headings are skipped, and a click between rows selects nothing.
        if (! row.isHeader && row.bounds.contains (event.position))
        {
            // Assigning to value notifies its listeners, such as the parameter attachment.
            value = (double) row.index;
            repaint();
        }
    }
}

void PickerComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The first click of the pair has already selected the row through mouseUp, so this only
    // hides.
    for (const auto& row : rows)
        if (! row.isHeader && row.bounds.contains (event.position))
            setVisible (false);
}

} // namespace Tolvern::Korvane
