<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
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
        <translation>Harlomyx Universal</translation>
    </message>
    <message>
        <source>电驴临时文件目录（通常为incoming目录或者Temp目录）：</source>
        <translation>The eDonkey client's temporary directory (usually its Temp or incoming directory):</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>电驴当前下载任务：</source>
        <translation>Current downloads:</translation>
    </message>
    <message>
        <source>任务</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>下载完共享</source>
        <translation>Share for</translation>
    </message>
    <message>
        <source>分钟后关机</source>
        <translation>minutes, then power off</translation>
    </message>
    <message>
        <source>刷新当前任务</source>
        <translation>Refresh tasks</translation>
    </message>
    <message>
        <source>开始监控</source>
        <translation>Start watching</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>Stop watching</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>如果您有什么问题或者建议，请联系 hx@example.org</source>
        <translation>Questions or suggestions? Write to hx@example.org</translation>
    </message>
    <message>
        <source>30</source>
        <translation>30</translation>
    </message>
    <message>
        <source>全部选择</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>全部不选</source>
        <translation>Select none</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。VeryCD默认为电驴安装目录下面的incoming目录（您的下载目录），例如：C:\Program Files\easyMule\incoming，其他版本电驴通常为安装目录下的Temp目录，C:\program files\emule\Temp</source>
        <translation>You have not chosen the eDonkey client's temporary directory yet. Please choose it now. For easyMule (VeryCD) it is usually the incoming directory in its installation folder (your download directory), e.g. C:\Program Files\easyMule\incoming; for other eMule versions the Temp directory there, e.g. C:\Program Files\eMule\Temp.</translation>
    </message>
    <message>
        <source>您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。aMule 的临时文件目录通常为 ~/.aMule/Temp</source>
        <translation>You have not chosen the eDonkey client's temporary directory yet. Please choose it now. For aMule it is usually ~/.aMule/Temp.</translation>
    </message>
    <message>
        <source>当前没有任何下载任务，请尝试刷新任务，或者确认您的临时文件目录是否正确!</source>
        <translation>There are no download tasks. Refresh the tasks, or check that the temporary directory is right!</translation>
    </message>
    <message>
        <source>请先选择要监控的任务，您可以右击列表进行全选!</source>
        <translation>Please tick the tasks to watch first; right-click the list to select all!</translation>
    </message>
    <message>
        <source>关机失败！</source>
        <translation>Power-off failed!</translation>
    </message>
    <message>
        <source>请指定文件夹</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>Harlomyx已最小化在托盘，右击恢复！</source>
        <translation>Harlomyx is in the tray; right-click it to restore!</translation>
    </message>
    <message>
        <source>正在监控任务，是否继续退出？</source>
        <translation>Tasks are being watched. Exit anyway?</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件</source>
        <translation>The downloads are complete. The computer will power off soon; save your work.</translation>
    </message>
    <message>
        <source>距关机时间还剩：</source>
        <translation>Power off in:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已到最晚时间，%1 个下载尚未完成</source>
        <translation>The deadline has come: %1 downloads are not finished</translation>
    </message>
    <message>
        <source>最晚 今天 %1</source>
        <translation>at the latest today at %1</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 关机</source>
        <translation>downloads done around %1, power-off around %2</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 重启</source>
        <translation>downloads done around %1, restart around %2</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 睡眠</source>
        <translation>downloads done around %1, sleep around %2</translation>
    </message>
    <message>
        <source>预计 %1 下载完成，约 %2 休眠</source>
        <translation>downloads done around %1, hibernation around %2</translation>
    </message>
    <message>
        <source>约 %1 关机</source>
        <translation>power-off around %1</translation>
    </message>
    <message>
        <source>约 %1 重启</source>
        <translation>restart around %1</translation>
    </message>
    <message>
        <source>约 %1 睡眠</source>
        <translation>sleep around %1</translation>
    </message>
    <message>
        <source>约 %1 休眠</source>
        <translation>hibernation around %1</translation>
    </message>
    <message>
        <source>预计完成时间未知</source>
        <translation>finish time not known yet</translation>
    </message>
    <message>
        <source>明天 %1</source>
        <translation>tomorrow %1</translation>
    </message>
    <message>
        <source>%2 天后 %1</source>
        <translation>%1 in %2 days</translation>
    </message>
    <message>
        <source>最晚 明天 %1</source>
        <translation>at the latest tomorrow at %1</translation>
    </message>
    <message>
        <source>最晚</source>
        <translation>At the latest</translation>
    </message>
    <message>
        <source>%1（即使下载未完成）</source>
        <translation>%1 even if unfinished</translation>
    </message>
    <message>
        <source>关机前先关闭电驴（保存下载进度）</source>
        <translation>Close the download client first (saves download progress)</translation>
    </message>
    <message>
        <source>正在关闭电驴…</source>
        <translation>Closing the download client…</translation>
    </message>
    <message>
        <source>电驴已关闭</source>
        <translation>The download client has closed</translation>
    </message>
    <message>
        <source>没有找到正在运行的电驴，无需关闭</source>
        <translation>No running download client found: nothing to close</translation>
    </message>
    <message>
        <source>无法通知电驴关闭</source>
        <translation>The download client could not be asked to close</translation>
    </message>
    <message>
        <source>电驴未能及时关闭</source>
        <translation>The download client did not close in time</translation>
    </message>
    <message>
        <source>电驴拒绝关闭</source>
        <translation>The download client refused to close</translation>
    </message>
    <message>
        <source>找到了电驴，但无权通知它关闭（电驴是否以管理员身份运行？）</source>
        <translation>The download client was found but may not be asked to close (is it running as administrator?)</translation>
    </message>
    <message>
        <source>setting.ini 中的 Latest=“%1”不是有效的时间（00:00 到 23:59），已忽略，不设最晚时间。</source>
        <translation>Latest=“%1” in setting.ini is not a time of day (00:00 to 23:59); it is ignored, and there is no deadline.</translation>
    </message>
    <message>
        <source>setting.ini 中的 CloseClient=“%1”不是 0 或 1，按 1 处理：关机前先关闭电驴。</source>
        <translation>CloseClient=“%1” in setting.ini is neither 0 nor 1; it is taken as 1: the download client is closed before the power-off.</translation>
    </message>
    <message>
        <source>setting.ini 中的 CloseClientSeconds=“%1”不是 1 到 3600 之间的秒数，按 60 秒处理。</source>
        <translation>CloseClientSeconds=“%1” in setting.ini is not a number of seconds from 1 to 3600; the download client is waited for 60 seconds.</translation>
    </message>
    <message>
        <source>setting.ini 中的 AllTempDirs=“%1”不是 0 或 1，按 1 处理：同时监控电驴的其他临时目录。</source>
        <translation>AllTempDirs=“%1” in setting.ini is neither 0 nor 1; it is taken as 1: the download client’s other temporary folders are watched too.</translation>
    </message>
    <message>
        <source>设置无法保存到 setting.ini（所在文件夹不可写入）。是否不保存设置，直接退出？</source>
        <translation>The settings cannot be saved. Exit without saving them?</translation>
    </message>
    <message>
        <source>正在等待电驴下载完成，完成后将按所选操作关机、重启、睡眠或休眠</source>
        <translation>Waiting for eDonkey downloads to finish, then powering off, restarting, sleeping or hibernating as chosen</translation>
    </message>
    <message>
        <source>电驴临时文件目录</source>
        <translation>eDonkey client's temporary directory</translation>
    </message>
    <message>
        <source>下载完共享的分钟数</source>
        <translation>Minutes of sharing after the downloads</translation>
    </message>
    <message>
        <source>电驴当前下载任务</source>
        <translation>Current downloads</translation>
    </message>
    <message>
        <source>下载完成后：</source>
        <translation>When done:</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>睡眠</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>休眠</source>
        <translation>Hibernate</translation>
    </message>
    <message>
        <source>分钟后重启</source>
        <translation>minutes, then restart</translation>
    </message>
    <message>
        <source>分钟后睡眠</source>
        <translation>minutes, then sleep</translation>
    </message>
    <message>
        <source>分钟后休眠</source>
        <translation>minutes, then hibernate</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将重启计算机，请保存未存盘文件</source>
        <translation>The downloads are complete. The computer will restart soon; save your work.</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将进入睡眠，请保存未存盘文件</source>
        <translation>The downloads are complete. The computer will sleep soon; save your work.</translation>
    </message>
    <message>
        <source>电驴任务已经下载完成，即将休眠，请保存未存盘文件</source>
        <translation>The downloads are complete. The computer will hibernate soon; save your work.</translation>
    </message>
    <message>
        <source>距重启时间还剩：</source>
        <translation>Restart in:</translation>
    </message>
    <message>
        <source>距睡眠时间还剩：</source>
        <translation>Sleep in:</translation>
    </message>
    <message>
        <source>距休眠时间还剩：</source>
        <translation>Hibernate in:</translation>
    </message>
    <message>
        <source>重启失败！</source>
        <translation>Restart failed!</translation>
    </message>
    <message>
        <source>睡眠失败！</source>
        <translation>Sleep failed!</translation>
    </message>
    <message>
        <source>休眠失败！</source>
        <translation>Hibernation failed!</translation>
    </message>
    <message>
        <source>本机没有可用的睡眠状态</source>
        <translation>this computer has no sleep state</translation>
    </message>
    <message>
        <source>本机未开启休眠</source>
        <translation>hibernation is switched off on this computer</translation>
    </message>
    <message>
        <source>系统不允许当前用户执行此操作</source>
        <translation>the system does not allow this user to do it</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后关机！</source>
        <translation>Downloads complete. Sharing: %1 minutes, then power off!</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后重启！</source>
        <translation>Downloads complete. Sharing: %1 minutes, then restart!</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后睡眠！</source>
        <translation>Downloads complete. Sharing: %1 minutes, then sleep!</translation>
    </message>
    <message>
        <source>下载已完成,进入共享：%1分钟后休眠！</source>
        <translation>Downloads complete. Sharing: %1 minutes, then hibernate!</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后关机！</source>
        <translation>Sharing: %1 minutes, then power off!</translation>
    </message>
    <message>
        <source>下载目录所在的磁盘或共享无法访问，暂不判断任务是否完成</source>
        <translation>The download folder's drive or share cannot be reached; nothing counts as finished for now</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后重启！</source>
        <translation>Sharing: %1 minutes, then restart!</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后睡眠！</source>
        <translation>Sharing: %1 minutes, then sleep!</translation>
    </message>
    <message>
        <source>进入共享：%1分钟后休眠！</source>
        <translation>Sharing: %1 minutes, then hibernate!</translation>
    </message>
    <message>
        <source>以下已勾选任务的临时文件不存在（可能已经下载完成、已被删除，或目录填写有误），无法开始监控：
%1
请先点击“刷新当前任务”，再选择要监控的任务。</source>
        <translation>The temporary files of these ticked tasks are not there (finished, deleted, or the directory is wrong), so watching cannot start:
%1
Click “Refresh tasks” first, then tick the tasks to watch.</translation>
    </message>
    <message>
        <source>重启不可用：%1</source>
        <translation>Restart is unavailable: %1</translation>
    </message>
    <message>
        <source>睡眠不可用：%1</source>
        <translation>Sleep is unavailable: %1</translation>
    </message>
    <message>
        <source>休眠不可用：%1</source>
        <translation>Hibernate is unavailable: %1</translation>
    </message>
    <message>
        <source>本机现在无法重启（%1），下载完成后将改为关机。</source>
        <translation>Not possible on this computer now: Restart (%1). The computer will power off instead when the downloads are done.</translation>
    </message>
    <message>
        <source>本机现在无法睡眠（%1），下载完成后将改为关机。</source>
        <translation>Not possible on this computer now: Sleep (%1). The computer will power off instead when the downloads are done.</translation>
    </message>
    <message>
        <source>本机现在无法休眠（%1），下载完成后将改为关机。</source>
        <translation>Not possible on this computer now: Hibernate (%1). The computer will power off instead when the downloads are done.</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>下载中</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>校验中</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>已消失</source>
        <translation>Vanished</translation>
    </message>
    <message>
        <source>%1/秒</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>已连接 aMule：状态、速度和剩余时间来自 aMule</source>
        <translation>Connected to aMule: the states, speeds and times left come from aMule</translation>
    </message>
    <message>
        <source>aMule 未应答外部连接：状态来自下载文件</source>
        <translation>aMule does not answer on its External Connections: the states come from the download files</translation>
    </message>
    <message>
        <source>aMule 拒绝了外部连接的密码：状态来自下载文件</source>
        <translation>aMule turned down the External Connections password: the states come from the download files</translation>
    </message>
    <message>
        <source>无法读取 aMule 的外部连接：状态来自下载文件</source>
        <translation>aMule's External Connections cannot be read: the states come from the download files</translation>
    </message>
    <message>
        <source>以下勾选的任务已暂停或停止，不会自行完成：
%1
仍然开始监控？</source>
        <translation>These ticked downloads are paused or stopped and will never finish on their own:
%1
Start watching anyway?</translation>
    </message>
    <message>
        <source>有勾选的任务已暂停或停止，不会自行完成。仍然开始监控？</source>
        <translation>Some ticked downloads are paused or stopped and will never finish on their own. Start watching anyway?</translation>
    </message>
    <message>
        <source>%1 个任务已完成</source>
        <translation>Downloads finished: %1</translation>
    </message>
    <message>
        <source>%1 个任务已取消</source>
        <translation>Downloads cancelled: %1</translation>
    </message>
    <message>
        <source>%1 个任务已消失</source>
        <translation>Downloads gone: %1</translation>
    </message>
    <message>
        <source>%1 个已取消</source>
        <translation>cancelled: %1</translation>
    </message>
    <message>
        <source>%1 个已消失</source>
        <translation>gone: %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>同时监控电驴的其他临时目录（%1 个）</source>
        <translation>Also watch the download client’s other temporary folders (%1)</translation>
    </message>
    <message>
        <source>无法读取目录 %1，其中的下载未列出</source>
        <translation>Cannot read %1; its downloads are not listed</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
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
        <translation>Usage: harlomyx-watch [--config FILE] [--dir DIR... | --amule-home DIR] [--all | --task NAME...]
         [--share MINUTES] [--action poweroff|reboot|sleep|hibernate] [--warning SECONDS]
         [--latest HH:MM] [--stop-client UNIT] [--dry-run] [--on-done COMMAND...]
       harlomyx-watch --cancel | --help | --version
Waits until the downloads of an aMule temporary directory are done, shares for MINUTES, warns
every logged-in terminal for SECONDS, then asks systemd-logind to power off, reboot, suspend or
hibernate. Options override the configuration file (default /etc/harlomyx/watch.conf).
--latest: do the action at this time at the latest, even if downloads are not finished.
</translation>
    </message>
    <message>
        <source>未知选项 %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的分钟数（0 到 100000）</source>
        <translation>%1: '%2' is not a whole number of minutes (0 to 100000)</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的秒数（0 到 3600）</source>
        <translation>%1: '%2' is not a whole number of seconds (0 to 3600)</translation>
    </message>
    <message>
        <source>%1：“%2”不是 poweroff、reboot、sleep、hibernate 之一</source>
        <translation>%1: '%2' is not one of poweroff, reboot, sleep, hibernate</translation>
    </message>
    <message>
        <source>%1：“%2”不是 true 或 false</source>
        <translation>%1: '%2' is not true or false</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的命令行（引号未闭合？）</source>
        <translation>%1: '%2' is not a command line (an unclosed quote?)</translation>
    </message>
    <message>
        <source>%1：“%2”不是 systemd 单元名称</source>
        <translation>%1: '%2' is not a systemd unit name</translation>
    </message>
    <message>
        <source>%1：“%2”不是有效的时间（00:00 到 23:59）</source>
        <translation>%1: '%2' is not a time of day (00:00 to 23:59)</translation>
    </message>
    <message>
        <source>Harlomyx：已到最晚时间，%3 个下载尚未完成，本机将在 %2 秒后%1。
取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）</source>
        <translation>Harlomyx: the deadline has come with %3 downloads not finished. This computer will %1 in %2 seconds.
To cancel: harlomyx-watch --cancel (or systemctl stop harlomyx-watch)</translation>
    </message>
    <message>
        <source>--all 与 --task 不能同时使用</source>
        <translation>--all and --task exclude each other</translation>
    </message>
    <message>
        <source>--dir 与 --amule-home 不能同时使用</source>
        <translation>--dir and --amule-home exclude each other</translation>
    </message>
    <message>
        <source>%1：未知的键 %2</source>
        <translation>%1: unknown key %2</translation>
    </message>
    <message>
        <source>%1：不是“键=值”形式的行：%2</source>
        <translation>%1: not a key=value line: %2</translation>
    </message>
    <message>
        <source>无法读取配置文件 %1</source>
        <translation>cannot read the configuration file %1</translation>
    </message>
    <message>
        <source>Dir 与 AmuleHome 不能同时使用，请只保留其中一个</source>
        <translation>Dir and AmuleHome exclude each other; keep one of them</translation>
    </message>
    <message>
        <source>无法读取配置文件 %1：%2</source>
        <translation>cannot read the configuration file %1: %2</translation>
    </message>
    <message>
        <source>配置文件 %1 不是普通文件</source>
        <translation>the configuration file %1 is not a regular file</translation>
    </message>
    <message>
        <source>配置文件 %1 大于 %2 字节</source>
        <translation>the configuration file %1 is larger than %2 bytes</translation>
    </message>
    <message>
        <source>没有下载目录：%1/.aMule/amule.conf 中没有 TempDir，请用 --dir 指定</source>
        <translation>no download directory: no TempDir in %1/.aMule/amule.conf; give --dir</translation>
    </message>
    <message>
        <source>%1 不是可读取的目录</source>
        <translation>%1 is not a directory that can be read</translation>
    </message>
    <message>
        <source>开始监控 %2 中的 %1 个下载；完成后共享 %3 分钟，然后%4</source>
        <translation>watching %1 download(s) in %2; then sharing %3 minute(s), then %4</translation>
    </message>
    <message>
        <source>%1 中没有可监控的下载</source>
        <translation>no downloads to watch in %1</translation>
    </message>
    <message>
        <source>%2 中没有名为 %1 的下载</source>
        <translation>no download named %1 in %2</translation>
    </message>
    <message>
        <source>以下下载的临时文件已不存在：%1</source>
        <translation>these downloads are gone already: %1</translation>
    </message>
    <message>
        <source>未能开始监控 %1 中的下载；不执行任何操作</source>
        <translation>could not start watching the downloads in %1; nothing will be done</translation>
    </message>
    <message>
        <source>已完成：%1</source>
        <translation>finished: %1</translation>
    </message>
    <message>
        <source>已取消：%1</source>
        <translation>cancelled: %1</translation>
    </message>
    <message>
        <source>已消失：%1</source>
        <translation>gone: %1</translation>
    </message>
    <message>
        <source>已暂停：%1</source>
        <translation>paused: %1</translation>
    </message>
    <message>
        <source>继续下载：%1</source>
        <translation>downloading again: %1</translation>
    </message>
    <message>
        <source>以下下载已暂停或停止，仍然等待它们完成：%1</source>
        <translation>paused or stopped, waiting for them to finish all the same: %1</translation>
    </message>
    <message>
        <source>下载已全部完成；共享 %1 分钟，然后%2</source>
        <translation>all downloads done; sharing for %1 minute(s), then %2</translation>
    </message>
    <message>
        <source>警告：%2 秒后%1</source>
        <translation>warning: %1 in %2 second(s)</translation>
    </message>
    <message>
        <source>Harlomyx：下载已完成，本机将在 %2 秒后%1。
取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）</source>
        <translation>Harlomyx: the downloads are done. This computer will %1 in %2 seconds.
To cancel: harlomyx-watch --cancel (or systemctl stop harlomyx-watch)</translation>
    </message>
    <message>
        <source>已请求 logind %1</source>
        <translation>asked logind to %1</translation>
    </message>
    <message>
        <source>%1失败：%2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>已被用户 %1 取消；不执行任何操作</source>
        <translation>cancelled by user %1; nothing will be done</translation>
    </message>
    <message>
        <source>拒绝了用户 %1 的取消请求</source>
        <translation>refused a cancel from user %1</translation>
    </message>
    <message>
        <source>已取消监控</source>
        <translation>the watcher was cancelled</translation>
    </message>
    <message>
        <source>没有正在运行的 harlomyx-watch</source>
        <translation>no running harlomyx-watch to cancel</translation>
    </message>
    <message>
        <source>被拒绝：只有 root 和监控程序自己的用户可以取消</source>
        <translation>the watcher refused: only root and its own user may cancel it</translation>
    </message>
    <message>
        <source>收到信号而停止；不执行任何操作</source>
        <translation>stopped by a signal; nothing will be done</translation>
    </message>
    <message>
        <source>完成命令：运行 %1</source>
        <translation>on-done: running %1</translation>
    </message>
    <message>
        <source>完成命令：%1</source>
        <translation>on-done: %1</translation>
    </message>
    <message>
        <source>完成命令：退出码 %1</source>
        <translation>on-done: exit status %1</translation>
    </message>
    <message>
        <source>完成命令：%1 秒后仍在运行，已终止</source>
        <translation>on-done: still running after %1 seconds; stopped</translation>
    </message>
    <message>
        <source>正在停止 %1，以便保存下载</source>
        <translation>stopping %1 so that it saves its downloads</translation>
    </message>
    <message>
        <source>%1 已停止</source>
        <translation>%1 stopped</translation>
    </message>
    <message>
        <source>%1 未能停止：%2</source>
        <translation>%1 did not stop: %2</translation>
    </message>
    <message>
        <source>完成命令：运行已结束，命令已终止</source>
        <translation>on-done: stopped, as the run is over</translation>
    </message>
    <message>
        <source>剩余 %1 个下载，%2</source>
        <translation>%1 download(s) left, %2</translation>
    </message>
    <message>
        <source>共享中：剩余 %1，然后%2</source>
        <translation>sharing: %1 left, then %2</translation>
    </message>
    <message>
        <source>%2 秒后%1（harlomyx-watch --cancel 可取消）</source>
        <translation>%1 in %2 s (harlomyx-watch --cancel to stop)</translation>
    </message>
    <message>
        <source>关机</source>
        <comment>the action inside a sentence</comment>
        <translation>power off</translation>
    </message>
    <message>
        <source>重启</source>
        <comment>the action inside a sentence</comment>
        <translation>reboot</translation>
    </message>
    <message>
        <source>睡眠</source>
        <comment>the action inside a sentence</comment>
        <translation>suspend</translation>
    </message>
    <message>
        <source>休眠</source>
        <comment>the action inside a sentence</comment>
        <translation>hibernate</translation>
    </message>
    <message>
        <source>正在等待下载完成，然后执行所选操作</source>
        <translation>Waiting for the downloads to finish before the chosen action</translation>
    </message>
</context>
</TS>
