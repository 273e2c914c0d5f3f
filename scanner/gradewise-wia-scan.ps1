# Gradewise scanner bridge for Windows: drives Windows Image Acquisition (WIA)
# through its scripting objects and reports on standard output, one line per
# message: DEVICE:<id>|<name>, SUCCESS:<path>, INFO:<text>, ERROR:<text>.
# This file must stay pure ASCII: Windows PowerShell 5.1 reads a script
# without a byte-order mark in the system's ANSI code page.
param(
    [ValidateSet('list', 'scan')][string]$Action = 'list',
    [string]$DeviceId = '',
    [int]$Dpi = 300,
    [ValidateSet('color', 'gray', 'bw')][string]$Color = 'color',
    [ValidateSet('A4', 'A5', 'A3', 'Letter', 'Legal')][string]$Paper = 'A4',
    [ValidateSet('true', 'false')][string]$Duplex = 'false',
    [string]$OutDir = ''
)

$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8

function Say([string]$Line) {
    [Console]::Out.WriteLine($Line)
    [Console]::Out.Flush()
}

$WIA_FORMAT_JPEG = '{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}'
$FEEDER = 1
$FLATBED = 2

function Find-Property($Properties, [int]$Id) {
    foreach ($p in $Properties) {
        if ($p.PropertyID -eq $Id) { return $p }
    }
    return $null
}

# Best effort: a property that is missing or refuses the value is skipped.
function Set-Property($Properties, [int]$Id, $Value) {
    $p = Find-Property $Properties $Id
    if ($null -eq $p) { return }
    try { $p.Value = $Value } catch { }
}

function Read-Property($Properties, [int]$Id, $Fallback) {
    $p = Find-Property $Properties $Id
    if ($null -eq $p) { return $Fallback }
    try { return $p.Value } catch { return $Fallback }
}

function Get-Scanners {
    $manager = New-Object -ComObject WIA.DeviceManager
    $scanners = @()
    foreach ($info in $manager.DeviceInfos) {
        if ($info.Type -eq 1) { $scanners += $info }
    }
    return $scanners
}

try {
    if ($Action -eq 'list') {
        foreach ($info in Get-Scanners) {
            $name = $info.Properties.Item('Name').Value
            Say ('DEVICE:' + $info.DeviceID + '|' + $name)
        }
        exit 0
    }

    $info = $null
    foreach ($candidate in Get-Scanners) {
        if ($candidate.DeviceID -eq $DeviceId) { $info = $candidate; break }
    }
    if ($null -eq $info) {
        Say "ERROR:That scanner isn't connected any more."
        exit 1
    }
    $device = $info.Connect()
    Say 'INFO:Connected to the scanner'

    # Document handling: 3086 capabilities, 3088 select. Property 3087 (feeder
    # ready) is never read: some drivers (Canon imageRUNNER) never set it.
    $capabilities = Find-Property $device.Properties 3086
    $hasFeeder = ($null -ne $capabilities) -and (([int]$capabilities.Value -band $FEEDER) -ne 0)
    $handling = Find-Property $device.Properties 3088
    if (-not $hasFeeder -or $null -eq $handling) {
        $modes = @(2)
    } elseif ($Duplex -eq 'true') {
        $modes = @(5, 4, 257, 261, 1, 2)
    } else {
        $modes = @(1, 4, 257, 261, 2)
    }
    $script:position = 0

    # Some drivers accept a value when it is set but refuse it when a page is
    # transferred, so page 1 walks the list until one works, glass last.
    function Set-Mode {
        while ($script:position -lt $modes.Count) {
            if ($null -eq $handling) { return $true }
            try {
                $handling.Value = $modes[$script:position]
                return $true
            } catch {
                $script:position++
            }
        }
        return $false
    }
    function Test-Feeding {
        return ($script:position -ge $modes.Count) -or ($modes[$script:position] -ne $FLATBED)
    }

    [void](Set-Mode)

    $item = $device.Items.Item(1)
    # Never ask for a format the item does not list: some drivers (Fujitsu
    # fi-series) hang instead of failing.
    $useJpeg = $false
    try {
        foreach ($format in $item.Formats) {
            if ($format -eq $WIA_FORMAT_JPEG) { $useJpeg = $true }
        }
    } catch {
        $useJpeg = $false
    }

    $intent = @{ 'color' = 1; 'gray' = 2; 'bw' = 4 }[$Color]
    $bits = @{ 'color' = 24; 'gray' = 8; 'bw' = 1 }[$Color]
    $pageSize = @{ 'A4' = 0; 'Letter' = 1; 'Legal' = 2; 'A3' = 2; 'A5' = 2 }[$Paper]
    $millimetres = @{ 'A4' = @(210, 297); 'A5' = @(148, 210); 'A3' = @(297, 420); 'Letter' = @(216, 279); 'Legal' = @(216, 356) }[$Paper]

    # Dependency order, not the driver's property order: changing resolution
    # or page size can reset the scan rectangle.
    function Set-ItemSettings {
        $p = $item.Properties
        Set-Property $p 6146 $intent
        Set-Property $p 6147 $Dpi
        Set-Property $p 6148 $Dpi
        Set-Property $p 6157 $bits
        Set-Property $p 6160 0
        # WIA 1 drivers keep the page size on the device, WIA 2 drivers on the item.
        Set-Property $device.Properties 3097 $pageSize
        Set-Property $p 3097 $pageSize
        Set-Property $p 6156 0
        Set-Property $p 6149 0
        Set-Property $p 6150 0
        # Feeder defaults can cover the whole bed, so the frame is computed from
        # the resolution the driver actually accepted.
        $xDpi = [double](Read-Property $p 6147 $Dpi)
        $yDpi = [double](Read-Property $p 6148 $Dpi)
        $width = [int][Math]::Round($millimetres[0] / 25.4 * $xDpi, [MidpointRounding]::ToEven)
        $height = [int][Math]::Round($millimetres[1] / 25.4 * $yDpi, [MidpointRounding]::ToEven)
        Set-Property $p 6151 $width
        Set-Property $p 6152 $height
        $gotWidth = [int](Read-Property $p 6151 0)
        $gotHeight = [int](Read-Property $p 6152 0)
        if ([Math]::Abs($gotWidth - $width) -gt 2 -or [Math]::Abs($gotHeight - $height) -gt 2) {
            throw ('The scanner could not select a full ' + $Paper + ' page. Check its paper guides and driver paper size.')
        }
    }

    Set-ItemSettings

    # WIA.ImageProcess is not used for conversion: its format id step fails now
    # and then with "Specified cast is not valid".
    Add-Type -AssemblyName System.Drawing
    $jpegCodec = [System.Drawing.Imaging.ImageCodecInfo]::GetImageEncoders() | Where-Object { $_.MimeType -eq 'image/jpeg' }
    $encoderParams = New-Object System.Drawing.Imaging.EncoderParameters(1)
    $encoderParams.Param[0] = New-Object System.Drawing.Imaging.EncoderParameter([System.Drawing.Imaging.Encoder]::Quality, [long]95)

    if (Test-Feeding) { Say 'INFO:Scanning from the feeder...' } else { Say 'INFO:Scanning from the glass...' }

    $page = 1
    while ($page -le 500) {
        try {
            if ($useJpeg) { $image = $item.Transfer($WIA_FORMAT_JPEG) } else { $image = $item.Transfer() }
            $path = Join-Path $OutDir ('page_' + $page.ToString('0000') + '.jpg')
            if ($image.FormatID -eq $WIA_FORMAT_JPEG) {
                $image.SaveFile($path)
            } else {
                $bytes = [byte[]]$image.FileData.BinaryData
                $stream = New-Object System.IO.MemoryStream(, $bytes)
                $bitmap = [System.Drawing.Image]::FromStream($stream)
                try { $bitmap.Save($path, $jpegCodec, $encoderParams) } finally { $bitmap.Dispose(); $stream.Dispose() }
            }
            Say ('SUCCESS:' + $path)
            $page++
            if (-not (Test-Feeding)) { break }
        } catch {
            if ($page -eq 1) {
                $failure = $_.Exception.Message
                $script:position++
                if (-not (Set-Mode)) {
                    Say ('ERROR:' + $failure)
                    exit 1
                }
                Set-ItemSettings
                if (-not (Test-Feeding)) { Say 'INFO:Feeder empty - scanning from the glass...' }
            } else {
                Say ('INFO:Feeder empty after ' + ($page - 1) + ' page(s)')
                break
            }
        }
    }
    exit 0
} catch {
    Say ('ERROR:' + $_.Exception.Message)
    exit 1
}
