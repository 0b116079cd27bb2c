-- Run by run_nvim.sh in Neovim with the README's setup: the language server's diagnostic for the
-- error on line 2 appears, with its code and message, and goes once the line is fixed. Writes
-- "passed" or the failures to $ZV_REPORT and quits.
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

local function diagnostics()
  return vim.diagnostic.get(0)
end

check(vim.bo.filetype == "zvasm", "the file type is " .. vim.bo.filetype)
local seen = vim.wait(20000, function() return #diagnostics() > 0 end, 20)
check(seen, "no diagnostic within 20 s")
if seen then
  local d = diagnostics()[1]
  check(#diagnostics() == 1, "more than one diagnostic")
  check(d.lnum == 1, "the diagnostic is on line " .. tostring(d.lnum + 1))
  check(d.severity == vim.diagnostic.severity.ERROR, "the diagnostic is no error")
  check(d.message:find("Byte%-Wert zu gross", 1) ~= nil, "message: " .. d.message)
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
  check(code == 90, "code: " .. tostring(code))
  -- The fix as typed: the line changes in the buffer, the client sends it, the error goes.
  vim.api.nvim_buf_set_lines(0, 1, 2, false, { " dc.b 30" })
  check(vim.wait(20000, function() return #diagnostics() == 0 end, 20), "the diagnostic stays after the fix")
end

local report = io.open(os.getenv("ZV_REPORT"), "w")
report:write(#failures == 0 and "passed\n" or ("failed:\n" .. table.concat(failures, "\n") .. "\n"))
report:close()
vim.lsp.stop_client(vim.lsp.get_active_clients())
vim.wait(2000, function() return #vim.lsp.get_active_clients() == 0 end, 20)
vim.cmd("qa!")
