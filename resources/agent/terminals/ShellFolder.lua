-- The folder that the shell in the front terminal window is working in, as a file context.
-- Installed once per terminal program, under the terminal's process name.
--
-- The shells are children of the terminal's process, each with its working folder in
-- /proc/<pid>/cwd. A terminal with several windows or tabs in one process (VTE terminals, konsole,
-- qterminal) shows the active tab's title in its window title, where Debian's bash writes
-- "user@host: folder" and konsole "folder : program"; that folder, when it is one of this machine's,
-- tells the tabs apart. Otherwise the newest shell is taken: the one the user opened last.

local shells = {
    bash = true, sh = true, dash = true, zsh = true, fish = true, ksh = true, mksh = true,
    tcsh = true, csh = true, ash = true, nu = true, elvish = true, xonsh = true,
}

local function thisHost()
    local name = keyvane.readFile("/proc/sys/kernel/hostname")
    return name and name:gsub("%s+$", "")
end

local function expandHome(folder)
    if folder == "~" or folder:sub(1, 2) == "~/" then
        local home = keyvane.home()
        return home and (home .. folder:sub(2))
    end
    return folder
end

-- The folder the window title names, or nil.
local function folderInTitle()
    local title = keyvane.frontWindowTitle()
    if not title then
        return nil
    end
    -- Anywhere in the title: some terminals put their own name in front ("Terminal - user@host: ~").
    local host, folder = title:match("[^%s@]+@([^%s:]+):%s*(.-)%s*$")
    local here = thisHost()
    if host and here and host ~= here and host ~= here:match("^[^.]+") then
        return nil -- a shell on another machine
    end
    folder = folder or title:match("^(.-)%s+:%s+.*$") or title:match("^%s*(.-)%s*$")
    if not folder or not (folder:sub(1, 1) == "/" or folder == "~" or folder:sub(1, 2) == "~/") then
        return nil
    end
    return expandHome(folder)
end

local function folderOfNewestShell(terminal)
    local newest
    for _, child in ipairs(keyvane.childProcesses(terminal)) do
        if shells[child.name] then
            newest = keyvane.workingFolder(child.pid) or newest
        end
    end
    if newest then
        return newest
    end
    -- A terminal that runs its shells through a helper process (or a shell under another name):
    -- the newest child whose folder can be read.
    for _, child in ipairs(keyvane.childProcesses(terminal)) do
        newest = keyvane.workingFolder(child.pid) or newest
    end
    return newest
end

local terminal = keyvane.frontProcessID()
if not terminal then
    return nil
end
local folder = folderInTitle()
local file = folder and keyvane.file(folder)
if not file then
    folder = folderOfNewestShell(terminal)
    file = folder and keyvane.file(folder)
end
if not file then
    return nil -- no context: the agent then asks for text instead
end
return { file }
