-- QuillpickSelectionApp.lua - a file context for the test GTK application: the existing files listed one
-- per line in the file named by $KEYVANE_TEST_PROVIDER_FILES, or none when that lists nothing.
local listing = os.getenv("KEYVANE_TEST_PROVIDER_FILES")
local text = listing and keyvane.readFile(listing) or ""
local files = {}
for path in text:gmatch("[^\n]+") do
    local file = keyvane.file(path)
    if file then
        files[#files + 1] = file
    end
end
if #files == 0 then
    return nil
end
return files
