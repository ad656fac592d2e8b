"""Writes the two catalogue lists, spaces_list.xml and sources_list.xml.

One element per line, two blanks of indentation per level, item attributes in
the order name, icon, IRL, IRR, and one blank before "/>".
"""
from catalogue import SPACES, SPEAKERS, XML_DECLARATION, attributes, write_lines

SPACE_ATTRIBUTES = ("name", "icon", "IRL", "IRR")
SOURCE_ATTRIBUTES = ("name", "icon")


def list_lines(root, item_tag, item_attributes, categories):
    lines = [XML_DECLARATION, f"<{root}>"]
    for category, items in categories:
        lines.append(f"  <Category {attributes([('name', category)])}>")
        for item in items:
            lines.append(f"    <{item_tag} {attributes(zip(item_attributes, item))} />")
        lines.append("  </Category>")
    lines.append(f"</{root}>")
    return lines


def generate(out_dir):
    write_lines(out_dir / "spaces_list.xml", list_lines("Spaces", "Space", SPACE_ATTRIBUTES, SPACES))
    write_lines(out_dir / "sources_list.xml", list_lines("Sources", "Source", SOURCE_ATTRIBUTES, SPEAKERS))
