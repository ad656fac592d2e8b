/*
 * A two-level picker for spaces. Column 0 lists the category headings, and columns 1 and 2 list
 * the items of the chosen category, 9 per column. paint recomputes bounds for the headings and the
 * shown items only; other items keep bounds from an earlier paint, so every mouse handler filters
 * with isShownItem first. open clears the chosen category so the next paint picks the selected
 * space's category. The title row also holds a reverb length slider, bound through a slider
 * attachment, and a readout label that the editor's timer writes.
 */
#include "editor/PickerSpaceComponent.h"

#include <BinaryData.h>

namespace Tolvern::Korvane
{

namespace
{

const juce::Colour captionColour { 0xff9f9f9f };

} // namespace

PickerSpaceComponent::PickerSpaceComponent (LookAndFeel& lf, const juce::String& pickerTitle,
                                            const CategorisedStateBase& spaces,
                                            juce::RangedAudioParameter& reverbLength)
    : PickerComponent (lf, pickerTitle, spaces, 3),
      reverbLengthAttachment (reverbLength, reverbLengthSlider, nullptr)
{
    addAndMakeVisible (reverbLengthSlider);
    reverbLengthSlider.setName ("ReverbLength");

    reverbLengthLabel.setFont (lookAndFeel.semiBoldFont->withPointHeight (10.0f));
    reverbLengthLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    reverbLengthLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    reverbLengthLabel.setJustificationType (juce::Justification::bottomRight);
    // Starts blank; the text arrives from outside.
    reverbLengthLabel.setText ({}, juce::dontSendNotification);
    reverbLengthLabel.setEditable (false);
    addAndMakeVisible (reverbLengthLabel);

    createMenuDrawables (arrowIcons, BinaryData::menu_arrow_right_svg, BinaryData::menu_arrow_right_svgSize,
                         lookAndFeel.foregroundColour, lookAndFeel.foregroundHighlightColour);
}

PickerSpaceComponent::~PickerSpaceComponent() = default;

void PickerSpaceComponent::open()
{
    // Clearing both lets the next paint choose the category of the currently selected space, with
    // no stale hover.
    selectedCategory.clear();
    hoveredCategory.clear();
    PickerComponent::open();
}

void PickerSpaceComponent::resized()
{
    PickerComponent::resized();
    reverbLengthSlider.setBounds (149, 12, 204, 16);
    reverbLengthLabel.setBounds (351, 7, 33, 18);
}

bool PickerSpaceComponent::isShownItem (const Row& row) const
{
    return ! row.isHeader && row.category == selectedCategory;
}

void PickerSpaceComponent::paint (juce::Graphics& g)
{
    // Kept for mouseMove, which clears the heading hover once the pointer leaves the panel.
    listArea = paintCommonTop (g);
    const auto width = (float) getWidth();
    const auto colW = getColumnWidth();
    const auto cw = colW - 8.0f;

    g.setFont (lookAndFeel.semiBoldFont->withPointHeight (10.0f));
    g.setColour (captionColour);
    g.drawText ("REVERB LENGTH:", juce::Rectangle<float> (54.0f, 0.0f, juce::jmax (0.0f, width - 54.0f), 38.0f),
                juce::Justification::centredLeft, true);

    const auto selectedIndex = getSelectedIndex();
    // If no row has the selected index, e.g. an out-of-range value, no category is preselected.
    const auto selected = std::find_if (rows.begin(), rows.end(),
                                        [selectedIndex] (const Row& row) { return row.index == selectedIndex; });
    const auto selectedItemCategory = selected != rows.end() ? selected->category : juce::String();

    auto y = 48.0f;

    for (auto& row : rows)
    {
        if (! row.isHeader)
            continue;

        row.bounds = { 8.0f, y, cw, rowHeight };

        // Chosen only while none is set, so the first paint after open picks the selected item's
        // category and later paints keep the user's choice.
        if (selectedCategory.isEmpty() && row.name == selectedItemCategory)
            selectedCategory = row.name;

        const auto chosen = row.name == selectedCategory;

        // A heading is lit when it is chosen, hovered, or named by hoveredCategory.
        if (chosen || row.hovered || row.name == hoveredCategory)
        {
            g.setColour (chosen ? selectedRowColour : hoveredRowColour);
            g.fillRoundedRectangle (row.bounds, 4.0f);
        }

        g.setFont (lookAndFeel.regularFont->withPointHeight (12.0f));
        g.setColour (chosen ? selectedTextColour : rowTextColour);
        g.drawText (row.name, juce::Rectangle<float> (16.0f, y, juce::jmax (0.0f, cw - 8.0f), 23.0f),
                    juce::Justification::centredLeft, true);

        // Index 0 of the pair draws unchosen categories and index 1 the chosen one; a missing
        // drawable draws no arrow.
        if (const auto& arrow = arrowIcons[chosen ? 1 : 0])
            arrow->drawAt (g, 8.0f + cw - 11.0f, y + 9.0f, 1.0f);

        y += rowHeight;
    }

    // Dividers to the right of columns 0 and 1 of the three.
    paintDivider (g, 4.0f + colW, listArea.getHeight());
    paintDivider (g, 4.0f + 2.0f * colW, listArea.getHeight());

    // Items start in column 1, to the right of the category list.
    auto column = 1;
    auto x = 4.0f + colW + 4.0f;
    auto count = 0;
    y = 48.0f;

    for (auto& row : rows)
    {
        if (! isShownItem (row))
            continue;

        row.bounds = { x, y, cw, rowHeight };
        paintItem (g, row);

        // After every 9 shown items the next column starts at the top; e.g. the 10th shown item
        // opens column 2 at y = 48.
        if (++count % rowsPerColumn == 0)
        {
            ++column;
            x = 4.0f + (float) column * colW + 4.0f;
            y = 48.0f;
        }
        else
        {
            y += rowHeight;
        }
    }
}

void PickerSpaceComponent::mouseMove (const juce::MouseEvent& event)
{
    auto changed = false;
    hoveredCategory.clear();

    for (auto& row : rows)
    {
        // Only headings and shown items can be hovered, since hidden items keep bounds from
        // earlier paints.
        const auto hovered = (row.isHeader || isShownItem (row)) && row.bounds.contains (event.position);

        // A hovered heading always triggers a repaint, even when it was already hovered.
        if (row.isHeader && hovered)
        {
            hoveredCategory = row.name;
            changed = true;
        }
        else if (hovered != row.hovered)
        {
            changed = true;
        }

        row.hovered = hovered;
    }

    // Leaving the list panel clears the heading hover and repaints regardless of changed.
    if (! listArea.contains (event.position))
    {
        hoveredCategory.clear();
        repaint();
    }
    else if (changed)
    {
        repaint();
    }
}

void PickerSpaceComponent::mouseUp (const juce::MouseEvent& event)
{
    for (const auto& row : rows)
    {
        if (! row.bounds.contains (event.position))
            continue;

        if (row.isHeader)
        {
            // A click on a heading switches the shown items without changing value.
            selectedCategory = row.name;
            repaint();
        }
        else if (isShownItem (row))
        {
            value = (double) row.index;
            repaint();
        }
    }
}

void PickerSpaceComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Only shown items close the picker; a double click on a heading just chooses the category
    // through mouseUp.
    for (const auto& row : rows)
        if (isShownItem (row) && row.bounds.contains (event.position))
            setVisible (false);
}

} // namespace Tolvern::Korvane
