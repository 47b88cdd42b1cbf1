#pragma once
// TSaveAsKind: the export and print commands of a workspace's lists, as its
// tool-bar buttons hand them to the workspace's one command handler.
enum TSaveAsKind { sakExcel, sakHtml, sakText, sakPrint, sakPreview };
