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
        <translation>You have not chosen the eDonkey client's temporary directory yet. Please choose it now. For aMule it is usually ~/.aMule/Temp; for eMule the Temp directory in its installation folder, e.g. C:\Program Files\eMule\Temp.</translation>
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
        <source>eMule 有多个临时文件目录，只监控所选的这一个：
%1
其他临时目录中的下载不会被等待，需要时请点击“浏览”换一个目录。</source>
        <translation>eMule keeps downloads in several temporary folders; only this one is watched:
%1
Downloads in the other temporary folders are not waited for. Click “Browse” to choose another folder if needed.</translation>
    </message>
</context>
</TS>
