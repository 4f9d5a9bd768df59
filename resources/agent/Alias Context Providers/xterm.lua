-- xterm.lua - the folder that the shell in the front xterm window is working in, as a file context.
--
-- Each xterm window is its own process, with the shell as its child; the shell's working folder is
-- the target of /proc/<shell>/cwd. When that cannot be read (another user's shell, no /proc), the
-- window title is tried: Debian's bash sets it to "user@host: folder" in xterm.

local function childProcesses(parentID)
    local children = {}
    for _, entry in ipairs(keyvane.listDirectory("/proc") or {}) do
        if entry:match("^%d+$") then
            local stat = keyvane.readFile("/proc/" .. entry .. "/stat")
            -- The command name in parentheses may itself hold spaces and parentheses: the parent's
            -- ID is the second field after the last ")".
            local parent = stat and stat:match(".*%)%s+%S+%s+(%d+)")
            if parent and tonumber(parent) == parentID then
                children[#children + 1] = tonumber(entry)
            end
        end
    end
    table.sort(children)
    return children
end

local function folderOfShell()
    local terminal = keyvane.frontProcessID()
    if not terminal then
        return nil
    end
    for _, shell in ipairs(childProcesses(terminal)) do
        local folder = keyvane.readLink("/proc/" .. shell .. "/cwd")
        if folder then
            return folder
        end
    end
    return nil
end

local function folderInTitle()
    local title = keyvane.frontWindowTitle()
    local folder = title and title:match("^[^%s@]+@[^%s:]+:%s*(.-)%s*$")
    if folder and (folder:sub(1, 1) == "/" or folder == "~" or folder:sub(1, 2) == "~/") then
        return folder
    end
    return nil
end

local folder = folderOfShell() or folderInTitle()
local file = folder and keyvane.file(folder)
if not file then
    return nil -- no context: the agent then asks for text instead
end
return { file }
