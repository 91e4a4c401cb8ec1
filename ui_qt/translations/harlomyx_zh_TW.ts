<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>hx</name>
    <message>
        <source>Harlomyx v1.0</source>
        <translation>Harlomyx v1.0</translation>
    </message>
    <message>
        <source>Harlomyx</source>
        <translation>Harlomyx</translation>
    </message>
    <message>
        <source>Harlomyx 通用版</source>
        <translation>Harlomyx 通用版</translation>
    </message>
    <message>
        <source>电驴临时文件目录（通常为incoming目录或者Temp目录）：</source>
        <translation>電驢暫存資料夾（通常為 incoming 或 Temp 資料夾）：</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>瀏覽</translation>
    </message>
    <message>
        <source>电驴当前下载任务：</source>
        <translation>電驢目前的下載任務：</translation>
    </message>
    <message>
        <source>任务</source>
        <translation>任務</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>檔名</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>進度</translation>
    </message>
    <message>
        <source>下载完共享</source>
        <translation>下載完分享</translation>
    </message>
    <message>
        <source>分钟后关机</source>
        <translation>分鐘後關機</translation>
    </message>
    <message>
        <source>刷新当前任务</source>
        <translation>重新整理任務</translation>
    </message>
    <message>
        <source>开始监控</source>
        <translation>開始監控</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>停止監控</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>如果您有什么问题或者建议，请联系 hx@example.org</source>
        <translation>如果您有任何問題或建議，請聯絡 hx@example.org</translation>
    </message>
    <message>
        <source>30</source>
        <translation>30</translation>
    </message>
    <message>
        <source>全部选择</source>
        <translation>全部選取</translation>
    </message>
    <message>
        <source>全部不选</source>
        <translation>全部不選</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>顯示</translation>
    </message>
    <message>
        <source>您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。VeryCD默认为电驴安装目录下面的incoming目录（您的下载目录），例如：C:\Program Files\easyMule\incoming，其他版本电驴通常为安装目录下的Temp目录，C:\program files\emule\Temp</source>
        <translation>您還沒有設定電驢的暫存資料夾，請先選擇電驢的暫存資料夾。VeryCD 預設為電驢安裝資料夾下的 incoming 資料夾（您的下載資料夾），例如：C:\Program Files\easyMule\incoming；其他版本的電驢通常為安裝資料夾下的 Temp 資料夾，例如：C:\Program Files\eMule\Temp</translation>
    </message>
    <message>
        <source>您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。aMule 的临时文件目录通常为 ~/.aMule/Temp</source>
        <translation>您還沒有設定電驢的暫存資料夾，請先選擇電驢的暫存資料夾。aMule 的暫存資料夾通常是 ~/.aMule/Temp</translation>
    </message>
    <message>
        <source>当前没有任何下载任务，请尝试刷新任务，或者确认您的临时文件目录是否正确!</source>
        <translation>目前沒有任何下載任務，請試著重新整理任務，或確認您的暫存資料夾是否正確！</translation>
    </message>
    <message>
        <source>请先选择要监控的任务，您可以右击列表进行全选!</source>
        <translation>請先勾選要監控的任務，您可以在清單上按右鍵全部選取！</translation>
    </message>
    <message>
        <source>关机失败！</source>
        <translation>關機失敗！</translation>
    </message>
    <message>
        <source>请指定文件夹</source>
        <translation>請指定資料夾</translation>
    </message>
    <message>
        <source>Harlomyx已最小化在托盘，右击恢复！</source>
        <translation>Harlomyx 已縮小到系統匣，按右鍵即可還原！</translation>
    </message>
    <message>
        <source>正在监控任务，是否继续退出？</source>
        <translation>正在監控任務，確定要結束嗎？</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>關機</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件</source>
        <translation>電驢任務已下載完成，即將關閉電腦，請儲存尚未存檔的檔案</translation>
    </message>
    <message>
        <source>距关机时间还剩：</source>
        <translation>距離關機還有：</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>已到最晚时间，%1 个下载尚未完成</source>
        <translation>已到最晚時間，%1 個下載尚未完成</translation>
    </message>
    <message>
        <source>最晚 今天 %1</source>
        <translation>最晚 今天 %1</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 关机</source>
        <translation>預計 %1 下載完成，約 %2 關機</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 重启</source>
        <translation>預計 %1 下載完成，約 %2 重新啟動</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 睡眠</source>
        <translation>預計 %1 下載完成，約 %2 睡眠</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 休眠</source>
        <translation>預計 %1 下載完成，約 %2 休眠</translation>
    </message>
    <message>
        <source>约 %1 关机</source>
        <translation>約 %1 關機</translation>
    </message>
    <message>
        <source>约 %1 重启</source>
        <translation>約 %1 重新啟動</translation>
    </message>
    <message>
        <source>约 %1 睡眠</source>
        <translation>約 %1 睡眠</translation>
    </message>
    <message>
        <source>约 %1 休眠</source>
        <translation>約 %1 休眠</translation>
    </message>
    <message>
        <source>预计完成时间未知</source>
        <translation>預計完成時間未知</translation>
    </message>
    <message>
        <source>明天 %1</source>
        <translation>明天 %1</translation>
    </message>
    <message>
        <source>%2 天后 %1</source>
        <translation>%2 天後 %1</translation>
    </message>
    <message>
        <source>setting.ini 中的 AllTempDirs=“%1”不是 0 或 1，按 1 处理：同时监控电驴的其他临时目录。</source>
        <translation>setting.ini 中的 AllTempDirs=「%1」不是 0 或 1，按 1 處理：同時監控電驢的其他暫存資料夾。</translation>
    </message>
    <message>
        <source>同时监控电驴的其他临时目录（%1 个）</source>
        <translation>同時監控電驢的其他暫存資料夾（%1 個）</translation>
    </message>
    <message>
        <source>无法读取目录 %1，其中的下载未列出</source>
        <translation>無法讀取資料夾 %1，其中的下載未列出</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
    <message>
        <source>最晚 明天 %1</source>
        <translation>最晚 明天 %1</translation>
    </message>
    <message>
        <source>最晚</source>
        <translation>最晚</translation>
    </message>
    <message>
        <source>%1（即使下载未完成）</source>
        <translation>%1（即使下載未完成）</translation>
    </message>
    <message>
        <source>关机前先关闭电驴（保存下载进度）</source>
        <translation>關機前先關閉電驢（儲存下載進度）</translation>
    </message>
    <message>
        <source>正在关闭电驴…</source>
        <translation>正在關閉電驢…</translation>
    </message>
    <message>
        <source>电驴已关闭</source>
        <translation>電驢已關閉</translation>
    </message>
    <message>
        <source>没有找到正在运行的电驴，无需关闭</source>
        <translation>找不到執行中的電驢，不需要關閉</translation>
    </message>
    <message>
        <source>无法通知电驴关闭</source>
        <translation>無法通知電驢關閉</translation>
    </message>
    <message>
        <source>电驴未能及时关闭</source>
        <translation>電驢未能及時關閉</translation>
    </message>
    <message>
        <source>电驴拒绝关闭</source>
        <translation>電驢拒絕關閉</translation>
    </message>
    <message>
        <source>找到了电驴，但无权通知它关闭（电驴是否以管理员身份运行？）</source>
        <translation>找到了電驢，但沒有權限通知它關閉（電驢是否以系統管理員身分執行？）</translation>
    </message>
    <message>
        <source>setting.ini 中的 Latest=“%1”不是有效的时间（00:00 到 23:59），已忽略，不设最晚时间。</source>
        <translation>setting.ini 中的 Latest=「%1」不是有效的時間（00:00 到 23:59），已略過，不設最晚時間。</translation>
    </message>
    <message>
        <source>setting.ini 中的 CloseClient=“%1”不是 0 或 1，按 1 处理：关机前先关闭电驴。</source>
        <translation>setting.ini 中的 CloseClient=「%1」不是 0 或 1，視為 1：關機前先關閉電驢。</translation>
    </message>
    <message>
        <source>setting.ini 中的 CloseClientSeconds=“%1”不是 1 到 3600 之间的秒数，按 60 秒处理。</source>
        <translation>setting.ini 中的 CloseClientSeconds=「%1」不是 1 到 3600 之間的秒數，視為 60 秒。</translation>
    </message>
    <message>
        <source>设置无法保存到 setting.ini（所在文件夹不可写入）。是否不保存设置，直接退出？</source>
        <translation>設定無法儲存到 setting.ini（所在資料夾無法寫入）。要不儲存設定，直接結束嗎？</translation>
    </message>
    <message>
        <source>正在等待电驴下载完成，完成后将按所选操作关机、重启、睡眠或休眠</source>
        <translation>正在等待電驢下載完成，完成後將依所選的動作關機、重新啟動、睡眠或休眠</translation>
    </message>
    <message>
        <source>电驴临时文件目录</source>
        <translation>電驢暫存資料夾</translation>
    </message>
    <message>
        <source>下载完共享的分钟数</source>
        <translation>下載完分享的分鐘數</translation>
    </message>
    <message>
        <source>电驴当前下载任务</source>
        <translation>電驢目前的下載任務</translation>
    </message>
    <message>
        <source>下载完成后：</source>
        <translation>下載完成後：</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>重新啟動</translation>
    </message>
    <message>
        <source>睡眠</source>
        <translation>睡眠</translation>
    </message>
    <message>
        <source>休眠</source>
        <translation>休眠</translation>
    </message>
    <message>
        <source>分钟后重启</source>
        <translation>分鐘後重新啟動</translation>
    </message>
    <message>
        <source>分钟后睡眠</source>
        <translation>分鐘後睡眠</translation>
    </message>
    <message>
        <source>分钟后休眠</source>
        <translation>分鐘後休眠</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将重启计算机，请保存未存盘文件</source>
        <translation>電驢任務已下載完成，即將重新啟動電腦，請儲存尚未存檔的檔案</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将进入睡眠，请保存未存盘文件</source>
        <translation>電驢任務已下載完成，即將進入睡眠，請儲存尚未存檔的檔案</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将休眠，请保存未存盘文件</source>
        <translation>電驢任務已下載完成，即將休眠，請儲存尚未存檔的檔案</translation>
    </message>
    <message>
        <source>距重启时间还剩：</source>
        <translation>距離重新啟動還有：</translation>
    </message>
    <message>
        <source>距睡眠时间还剩：</source>
        <translation>距離睡眠還有：</translation>
    </message>
    <message>
        <source>距休眠时间还剩：</source>
        <translation>距離休眠還有：</translation>
    </message>
    <message>
        <source>重启失败！</source>
        <translation>重新啟動失敗！</translation>
    </message>
    <message>
        <source>睡眠失败！</source>
        <translation>睡眠失敗！</translation>
    </message>
    <message>
        <source>休眠失败！</source>
        <translation>休眠失敗！</translation>
    </message>
    <message>
        <source>本机没有可用的睡眠状态</source>
        <translation>這台電腦沒有可用的睡眠狀態</translation>
    </message>
    <message>
        <source>本机未开启休眠</source>
        <translation>這台電腦未開啟休眠</translation>
    </message>
    <message>
        <source>系统不允许当前用户执行此操作</source>
        <translation>系統不允許目前的使用者執行這個動作</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后关机！</source>
        <translation>下載已完成，進入分享：%1 分鐘後關機！</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后重启！</source>
        <translation>下載已完成，進入分享：%1 分鐘後重新啟動！</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后睡眠！</source>
        <translation>下載已完成，進入分享：%1 分鐘後睡眠！</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后休眠！</source>
        <translation>下載已完成，進入分享：%1 分鐘後休眠！</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后关机！</source>
        <translation>進入分享：%1 分鐘後關機！</translation>
    </message>
    <message>
        <source>下载目录所在的磁盘或共享无法访问，暂不判断任务是否完成</source>
        <translation>無法存取下載資料夾所在的磁碟或網路共用，暫不判斷任務是否完成</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后重启！</source>
        <translation>進入分享：%1 分鐘後重新啟動！</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后睡眠！</source>
        <translation>進入分享：%1 分鐘後睡眠！</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后休眠！</source>
        <translation>進入分享：%1 分鐘後休眠！</translation>
    </message>
    <message>
        <source>以下已勾选任务的临时文件不存在（可能已经下载完成、已被删除，或目录填写有误），无法开始监控：
%1
请先点击“刷新当前任务”，再选择要监控的任务。</source>
        <translation>下列已勾選任務的暫存檔不存在（可能已經下載完成、已被刪除，或資料夾填寫有誤），無法開始監控：
%1
請先按「重新整理任務」，再勾選要監控的任務。</translation>
    </message>
    <message>
        <source>重启不可用：%1</source>
        <translation>無法使用重新啟動：%1</translation>
    </message>
    <message>
        <source>睡眠不可用：%1</source>
        <translation>無法使用睡眠：%1</translation>
    </message>
    <message>
        <source>休眠不可用：%1</source>
        <translation>無法使用休眠：%1</translation>
    </message>
    <message>
        <source>本机现在无法重启（%1），下载完成后将改为关机。</source>
        <translation>這台電腦現在無法重新啟動（%1），下載完成後將改為關機。</translation>
    </message>
    <message>
        <source>本机现在无法睡眠（%1），下载完成后将改为关机。</source>
        <translation>這台電腦現在無法睡眠（%1），下載完成後將改為關機。</translation>
    </message>
    <message>
        <source>本机现在无法休眠（%1），下载完成后将改为关机。</source>
        <translation>這台電腦現在無法休眠（%1），下載完成後將改為關機。</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>下载中</source>
        <translation>下載中</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>已暫停</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>校验中</source>
        <translation>驗證中</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>已完成</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>已消失</source>
        <translation>已消失</translation>
    </message>
    <message>
        <source>%1/秒</source>
        <translation>%1/秒</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>剩餘 %1</translation>
    </message>
    <message>
        <source>已连接 aMule：状态、速度和剩余时间来自 aMule</source>
        <translation>已連線到 aMule：狀態、速度和剩餘時間來自 aMule</translation>
    </message>
    <message>
        <source>aMule 未应答外部连接：状态来自下载文件</source>
        <translation>aMule 沒有回應外部連線：狀態來自下載檔案</translation>
    </message>
    <message>
        <source>aMule 拒绝了外部连接的密码：状态来自下载文件</source>
        <translation>aMule 拒絕了外部連線的密碼：狀態來自下載檔案</translation>
    </message>
    <message>
        <source>无法读取 aMule 的外部连接：状态来自下载文件</source>
        <translation>無法讀取 aMule 的外部連線：狀態來自下載檔案</translation>
    </message>
    <message>
        <source>以下勾选的任务已暂停或停止，不会自行完成：
%1
仍然开始监控？</source>
        <translation>下列勾選的任務已暫停或停止，不會自行完成：
%1
仍要開始監控嗎？</translation>
    </message>
    <message>
        <source>有勾选的任务已暂停或停止，不会自行完成。仍然开始监控？</source>
        <translation>有勾選的任務已暫停或停止，不會自行完成。仍要開始監控嗎？</translation>
    </message>
    <message>
        <source>%1 个任务已完成</source>
        <translation>%1 個任務已完成</translation>
    </message>
    <message>
        <source>%1 个任务已取消</source>
        <translation>%1 個任務已取消</translation>
    </message>
    <message>
        <source>%1 个任务已消失</source>
        <translation>%1 個任務已消失</translation>
    </message>
    <message>
        <source>%1 个已取消</source>
        <translation>%1 個已取消</translation>
    </message>
    <message>
        <source>%1 个已消失</source>
        <translation>%1 個已消失</translation>
    </message>
    <message>
        <source>，</source>
        <translation>，</translation>
    </message>
    <message>
        <source>用法：harlomyx-watch [--config 文件] [--dir 目录... | --amule-home 目录] [--all | --task 名称...]
         [--share 分钟] [--action poweroff|reboot|sleep|hibernate] [--warning 秒]
         [--latest 时:分] [--stop-client 单元] [--dry-run] [--on-done 命令...]
       harlomyx-watch --cancel | --help | --version
等待 aMule 临时文件目录中的下载全部完成，共享指定的分钟数，向所有已登录的终端发出警告，然后请求
systemd-logind 关机、重启、睡眠或休眠。命令行选项优先于配置文件（默认 /etc/harlomyx/watch.conf）。
--latest：最晚在这个时间执行所选操作，即使下载尚未完成。
</source>
        <translation>用法：harlomyx-watch [--config 檔案] [--dir 資料夾... | --amule-home 資料夾] [--all | --task 名稱...]
         [--share 分鐘] [--action poweroff|reboot|sleep|hibernate] [--warning 秒]
         [--latest 時:分] [--stop-client 單元] [--dry-run] [--on-done 指令...]
       harlomyx-watch --cancel | --help | --version
等待 aMule 暫存資料夾中的下載全部完成，分享指定的分鐘數，向所有已登入的終端機發出警告，然後要求
systemd-logind 關機、重新啟動、睡眠或休眠。命令列選項優先於設定檔（預設 /etc/harlomyx/watch.conf）。
--latest：最晚在這個時間執行所選的動作，即使下載尚未完成。
</translation>
    </message>
    <message>
        <source>未知选项 %1</source>
        <translation>不明的選項 %1</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 需要一個值</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的分钟数（0 到 100000）</source>
        <translation>%1：「%2」不是有效的分鐘數（0 到 100000）</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的秒数（0 到 3600）</source>
        <translation>%1：「%2」不是有效的秒數（0 到 3600）</translation>
    </message>
    <message>
        <source>%1：“%2”不是 poweroff、reboot、sleep、hibernate 之一</source>
        <translation>%1：「%2」不是 poweroff、reboot、sleep、hibernate 其中之一</translation>
    </message>
    <message>
        <source>%1：“%2”不是 true 或 false</source>
        <translation>%1：「%2」不是 true 或 false</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的命令行（引号未闭合？）</source>
        <translation>%1：「%2」不是有效的命令列（引號未閉合？）</translation>
    </message>
    <message>
        <source>%1：“%2”不是 systemd 单元名称</source>
        <translation>%1：「%2」不是 systemd 單元名稱</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的时间（00:00 到 23:59）</source>
        <translation>%1：「%2」不是有效的時間（00:00 到 23:59）</translation>
    </message>
    <message>
        <source>Harlomyx：已到最晚时间，%3 个下载尚未完成，本机将在 %2 秒后%1。
取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）</source>
        <translation>Harlomyx：已到最晚時間，%3 個下載尚未完成，這台電腦將在 %2 秒後%1。
取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）</translation>
    </message>
    <message>
        <source>--all 与 --task 不能同时使用</source>
        <translation>--all 與 --task 不能同時使用</translation>
    </message>
    <message>
        <source>--dir 与 --amule-home 不能同时使用</source>
        <translation>--dir 與 --amule-home 不能同時使用</translation>
    </message>
    <message>
        <source>%1：未知的键 %2</source>
        <translation>%1：不明的鍵 %2</translation>
    </message>
    <message>
        <source>%1：不是“键=值”形式的行：%2</source>
        <translation>%1：不是「鍵=值」格式的行：%2</translation>
    </message>
    <message>
        <source>无法读取配置文件 %1</source>
        <translation>無法讀取設定檔 %1</translation>
    </message>
    <message>
        <source>Dir 与 AmuleHome 不能同时使用，请只保留其中一个</source>
        <translation>Dir 與 AmuleHome 不能同時使用，請只保留其中一個</translation>
    </message>
    <message>
        <source>无法读取配置文件 %1：%2</source>
        <translation>無法讀取設定檔 %1：%2</translation>
    </message>
    <message>
        <source>配置文件 %1 不是普通文件</source>
        <translation>設定檔 %1 不是一般檔案</translation>
    </message>
    <message>
        <source>配置文件 %1 大于 %2 字节</source>
        <translation>設定檔 %1 大於 %2 位元組</translation>
    </message>
    <message>
        <source>没有下载目录：%1/.aMule/amule.conf 中没有 TempDir，请用 --dir 指定</source>
        <translation>沒有下載資料夾：%1/.aMule/amule.conf 中沒有 TempDir，請用 --dir 指定</translation>
    </message>
    <message>
        <source>%1 不是可读取的目录</source>
        <translation>%1 不是可讀取的資料夾</translation>
    </message>
    <message>
        <source>开始监控 %2 中的 %1 个下载；完成后共享 %3 分钟，然后%4</source>
        <translation>開始監控 %2 中的 %1 個下載；完成後分享 %3 分鐘，然後%4</translation>
    </message>
    <message>
        <source>%1 中没有可监控的下载</source>
        <translation>%1 中沒有可監控的下載</translation>
    </message>
    <message>
        <source>%2 中没有名为 %1 的下载</source>
        <translation>%2 中沒有名為 %1 的下載</translation>
    </message>
    <message>
        <source>以下下载的临时文件已不存在：%1</source>
        <translation>下列下載的暫存檔已不存在：%1</translation>
    </message>
    <message>
        <source>未能开始监控 %1 中的下载；不执行任何操作</source>
        <translation>無法開始監控 %1 中的下載；不執行任何動作</translation>
    </message>
    <message>
        <source>已完成：%1</source>
        <translation>已完成：%1</translation>
    </message>
    <message>
        <source>已取消：%1</source>
        <translation>已取消：%1</translation>
    </message>
    <message>
        <source>已消失：%1</source>
        <translation>已消失：%1</translation>
    </message>
    <message>
        <source>已暂停：%1</source>
        <translation>已暫停：%1</translation>
    </message>
    <message>
        <source>继续下载：%1</source>
        <translation>繼續下載：%1</translation>
    </message>
    <message>
        <source>以下下载已暂停或停止，仍然等待它们完成：%1</source>
        <translation>下列下載已暫停或停止，仍然等待它們完成：%1</translation>
    </message>
    <message>
        <source>下载已全部完成；共享 %1 分钟，然后%2</source>
        <translation>下載已全部完成；分享 %1 分鐘，然後%2</translation>
    </message>
    <message>
        <source>警告：%2 秒后%1</source>
        <translation>警告：%2 秒後%1</translation>
    </message>
    <message>
        <source>Harlomyx：下载已完成，本机将在 %2 秒后%1。
取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）</source>
        <translation>Harlomyx：下載已完成，這台電腦將在 %2 秒後%1。
取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）</translation>
    </message>
    <message>
        <source>已请求 logind %1</source>
        <translation>已要求 logind %1</translation>
    </message>
    <message>
        <source>%1失败：%2</source>
        <translation>%1失敗：%2</translation>
    </message>
    <message>
        <source>已被用户 %1 取消；不执行任何操作</source>
        <translation>已被使用者 %1 取消；不執行任何動作</translation>
    </message>
    <message>
        <source>拒绝了用户 %1 的取消请求</source>
        <translation>拒絕了使用者 %1 的取消要求</translation>
    </message>
    <message>
        <source>已取消监控</source>
        <translation>已取消監控</translation>
    </message>
    <message>
        <source>没有正在运行的 harlomyx-watch</source>
        <translation>沒有執行中的 harlomyx-watch</translation>
    </message>
    <message>
        <source>被拒绝：只有 root 和监控程序自己的用户可以取消</source>
        <translation>被拒絕：只有 root 和監控程式本身的使用者可以取消</translation>
    </message>
    <message>
        <source>收到信号而停止；不执行任何操作</source>
        <translation>收到訊號而停止；不執行任何動作</translation>
    </message>
    <message>
        <source>完成命令：运行 %1</source>
        <translation>完成指令：執行 %1</translation>
    </message>
    <message>
        <source>完成命令：%1</source>
        <translation>完成指令：%1</translation>
    </message>
    <message>
        <source>完成命令：退出码 %1</source>
        <translation>完成指令：結束代碼 %1</translation>
    </message>
    <message>
        <source>完成命令：%1 秒后仍在运行，已终止</source>
        <translation>完成指令：%1 秒後仍在執行，已終止</translation>
    </message>
    <message>
        <source>正在停止 %1，以便保存下载</source>
        <translation>正在停止 %1，以便儲存下載</translation>
    </message>
    <message>
        <source>%1 已停止</source>
        <translation>%1 已停止</translation>
    </message>
    <message>
        <source>%1 未能停止：%2</source>
        <translation>%1 無法停止：%2</translation>
    </message>
    <message>
        <source>完成命令：运行已结束，命令已终止</source>
        <translation>完成指令：執行已結束，指令已終止</translation>
    </message>
    <message>
        <source>剩余 %1 个下载，%2</source>
        <translation>剩餘 %1 個下載，%2</translation>
    </message>
    <message>
        <source>共享中：剩余 %1，然后%2</source>
        <translation>分享中：剩餘 %1，然後%2</translation>
    </message>
    <message>
        <source>%2 秒后%1（harlomyx-watch --cancel 可取消）</source>
        <translation>%2 秒後%1（harlomyx-watch --cancel 可取消）</translation>
    </message>
    <message>
        <source>关机</source>
        <comment>the action inside a sentence</comment>
        <translation>關機</translation>
    </message>
    <message>
        <source>重启</source>
        <comment>the action inside a sentence</comment>
        <translation>重新啟動</translation>
    </message>
    <message>
        <source>睡眠</source>
        <comment>the action inside a sentence</comment>
        <translation>睡眠</translation>
    </message>
    <message>
        <source>休眠</source>
        <comment>the action inside a sentence</comment>
        <translation>休眠</translation>
    </message>
    <message>
        <source>正在等待下载完成，然后执行所选操作</source>
        <translation>正在等待下載完成，然後執行所選的動作</translation>
    </message>
</context>
</TS>
