-- A main script with a syntax error: the failure line with the full error text, then the
-- restart scene, which on the desktop waits for an entry script to change; the process
-- keeps running until its frames are spent.
-- expect-exit: 0
-- frames: 120
-- expect-output: ######Game.lua####ERROR###lua文件出错,删除解压重启#####
-- expect-output: Game.lua:10: '=' expected near 'line'
-- expect-output: the restart waits until one of the entry scripts changes:
function Start() end
this line is broken
