-- xterm.lua - the text selected in the front xterm window, as a text context.
--
-- xterm is not a GTK application, so no text-selection helper lives inside it. Selecting text in
-- xterm makes it the owner of the X PRIMARY selection, which keyvane.selection() reads while xterm is in
-- front (a selection another application owns gives nil).

local text = keyvane.selection()
if text == nil or text == "" then
    return nil -- no context: the agent then looks for files instead
end
return text
