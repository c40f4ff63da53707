-- The loop of bench/script_loop.cpp in Lua, with locals, for bench/loop_vs_lua.sh.
local function loop(n)
  local i, s = 0, 0
  while i < n do s = s + i; i = i + 1 end
  return s
end
local n = tonumber(arg[1]) or 10000000
local t = os.clock()
local s = loop(n)
local e = os.clock() - t
print(string.format("lua: %.2f ns per iteration (s=%d)", e * 1e9 / n, s))
