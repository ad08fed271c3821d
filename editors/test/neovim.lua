-- SPDX-License-Identifier: MIT
-- Drives tarv-lsp through Neovim's built-in client, in a headless Neovim that editors/test/run
-- starts in a copy of the story pair, with the README's set-up lines already sourced. Each
-- step works as a user would: typing, go to definition, the rename command, completion.
-- Exits 1, naming each failed step, when any fails.
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end
local function wait(what, predicate)
  local ok = vim.wait(15000, predicate, 50)
  check(ok, 'timed out waiting for ' .. what)
  return ok
end
local function lines(buf) return vim.api.nvim_buf_get_lines(buf, 0, -1, false) end
local function text(buf) return table.concat(lines(buf), '\n') .. '\n' end

-- The 0-based row and byte column of the first match of a Lua pattern.
local function find(buf, pattern)
  for row, line in ipairs(lines(buf)) do
    local col = line:find(pattern)
    if col then return row - 1, col - 1 end
  end
  error('not found: ' .. pattern)
end

local function ready_client(buf)
  for _, client in pairs(vim.lsp.buf_get_clients(buf)) do
    if client.initialized then return client end
  end
end

-- The position before byte column col of row, in UTF-16 code units as the client counts.
local function position(row, col)
  local line = vim.api.nvim_buf_get_lines(0, row, row + 1, true)[1]
  return { textDocument = vim.lsp.util.make_text_document_params(),
           position = { line = row, character = select(2, vim.str_utfindex(line, col)) } }
end

local function misspelt_token_is_reported(tpl)
  local row, col = find(tpl, '<trait>')
  vim.api.nvim_buf_set_text(tpl, row, col + 1, row, col + 6, { 'triat' })
  local found = wait('the diagnostic on <triat>', function()
    for _, d in ipairs(vim.diagnostic.get(tpl)) do
      if d.lnum == row and d.col == col and d.message:find('<triat>', 1, true) then
        return true
      end
    end
  end)
  if not found then
    check(false, 'diagnostics instead: ' .. vim.inspect(vim.diagnostic.get(tpl)))
  end
  vim.api.nvim_buf_set_text(tpl, row, col + 1, row, col + 6, { 'trait' })
  wait('the diagnostic to go once the name is right', function()
    for _, d in ipairs(vim.diagnostic.get(tpl)) do
      if d.lnum == row then return false end
    end
    return true
  end)
end

local function definition_lands_on_heading(tpl)
  local row, col = find(tpl, '<trait>')
  vim.api.nvim_win_set_cursor(0, { row + 1, col + 2 })
  vim.lsp.buf.definition()
  local heading = vim.fn.readfile('story.grammar')
  local want = vim.fn.index(heading, '<trait>') + 1
  wait('go to definition to reach <trait> in story.grammar', function()
    return vim.api.nvim_buf_get_name(0):match('story%.grammar$')
      and vim.api.nvim_win_get_cursor(0)[1] == want
  end)
  check(vim.api.nvim_win_get_cursor(0)[2] <= 1, 'definition: cursor not on the heading\'s start')
  vim.cmd('buffer ' .. tpl)
end

local function rename_changes_both_files(tpl)
  local row, col = find(tpl, '<and_on>')
  vim.api.nvim_win_set_cursor(0, { row + 1, col + 1 })
  local answers = vim.lsp.buf_request_sync(tpl, 'textDocument/prepareRename',
    position(row, col + 1), 10000) or {}
  -- A range, or a range with the placeholder the editor offers.
  local result = (select(2, next(answers)) or {}).result or {}
  local range = result.range or result
  check(range.start and range.start.line == row and range.start.character == col + 1
      and range['end'].character == col + 7 and (result.placeholder or 'and_on') == 'and_on',
    'prepareRename: not the name inside the brackets: ' .. vim.inspect(result))
  vim.lsp.buf.rename('onward')
  local grammar = vim.fn.bufnr('story.grammar')
  wait('the rename to reach story.grammar', function()
    return grammar ~= -1 and text(grammar):find('\n</onward>\n', 1, true)
  end)
  if grammar == -1 then return end
  local g, t = text(grammar), text(tpl)
  for _, want in ipairs({ '<item><onward></item>', '\n<onward>\n', '\n</onward>\n',
                          'and on, <onward></item>' }) do
    check(g:find(want, 1, true), 'rename: story.grammar lacks ' .. want)
  end
  check(t:find('went on <onward>.', 1, true), 'rename: story.tpl lacks <onward>')
  check(not (g .. t):find('and_on', 1, true), 'rename: and_on is left somewhere')
end

local function completion_offers_tokens(tpl)
  -- The rename's edits of the grammar wait on the client's debounce timer; a request on the
  -- grammar's buffer sends them at once, so the template is completed against them.
  local grammar_buf = vim.fn.bufnr('story.grammar')
  vim.lsp.buf_request_sync(grammar_buf, 'textDocument/completion',
    { textDocument = { uri = vim.uri_from_bufnr(grammar_buf) },
      position = { line = 0, character = 0 } }, 10000)
  local last = #lines(tpl) - 2
  local line = lines(tpl)[last]
  vim.api.nvim_buf_set_text(tpl, last - 1, #line, last - 1, #line, { ' <' })
  local answers = vim.lsp.buf_request_sync(tpl, 'textDocument/completion',
    position(last - 1, #line + 2), 10000) or {}
  local result = (select(2, next(answers)) or {}).result or {}
  local offered = {}
  for _, item in ipairs(result.items or result) do
    offered[(item.insertText or item.label):gsub('^<', ''):gsub('>$', '')] = true
  end
  local grammar = text(grammar_buf)
  local list = grammar:match('<tokenlist>(.-)</tokenlist>')
  for name in list:gmatch('<item><([^<>]*)></item>') do
    check(offered[name], 'completion after "<" does not offer ' .. name)
  end
end

vim.cmd('edit story.tpl')
local tpl = vim.api.nvim_get_current_buf()
check(vim.bo.filetype == 'tarv', 'story.tpl is not detected as a Tarv file')
if wait('tarv-lsp to start and attach', function() return ready_client(tpl) end) then
  for _, step in ipairs({ misspelt_token_is_reported, definition_lands_on_heading,
                          rename_changes_both_files, completion_offers_tokens }) do
    local ok, err = pcall(step, tpl)
    check(ok, tostring(err))
  end
end
vim.lsp.stop_client(vim.lsp.get_active_clients())
vim.wait(3000, function() return #vim.lsp.get_active_clients() == 0 end, 50)
if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit!')
end
vim.cmd('qall!')
