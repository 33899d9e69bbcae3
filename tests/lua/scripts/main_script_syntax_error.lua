-- A main script with a syntax error: the failure line with the full error text, then the
-- restart cycle, again and again; the process keeps running until its frames are spent.
-- expect-exit: 0
-- frames: 120
-- expect-output: ######Game.lua####ERROR###lua文件出错,删除解压重启#####
-- expect-output: Game.lua:8: '=' expected near 'line'
function Start() end
this line is broken
